#include "app/command_line.h"

#include <cctype>

namespace tivra {

namespace {

std::optional<uint16_t> ParseSeed(const std::string& text) {
  if (text.empty() || text.size() > 5) return std::nullopt;
  unsigned value = 0;
  for (char ch : text) {
    if (!std::isdigit(static_cast<unsigned char>(ch))) return std::nullopt;
    value = value * 10 + static_cast<unsigned>(ch - '0');
  }
  if (value < 1 || value > 65535) return std::nullopt;
  return static_cast<uint16_t>(value);
}

CommandLine Error(std::string message) {
  CommandLine line;
  line.action = CommandLine::Action::Error;
  line.error = std::move(message);
  return line;
}

bool EndsWithNoCase(const std::string& s, const std::string& suffix) {
  if (s.size() < suffix.size()) return false;
  for (size_t i = 0; i < suffix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(s[s.size() - suffix.size() + i])) != suffix[i]) {
      return false;
    }
  }
  return true;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  bool options_done = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!options_done && arg == "--") {
      options_done = true;
    } else if (!options_done && (arg == "--help" || arg == "-h")) {
      line.action = CommandLine::Action::Help;
      return line;
    } else if (!options_done && arg == "--version") {
      line.action = CommandLine::Action::Version;
      return line;
    } else if (!options_done && (arg == "--seed" || arg.rfind("--seed=", 0) == 0)) {
      // As in tivra-run, so that a seed run here can be run again headless.
      if (line.seed) return Error("--seed given more than once");
      std::string value;
      if (arg == "--seed") {
        if (i + 1 >= args.size()) return Error("--seed needs a number from 1 to 65535");
        value = args[++i];
      } else {
        value = arg.substr(7);
      }
      const auto seed = ParseSeed(value);
      if (!seed) return Error("--seed needs a number from 1 to 65535, not \"" + value + "\"");
      line.seed = seed;
    } else if (!options_done && arg.size() > 1 && arg[0] == '-') {
      return Error("unknown option \"" + arg + "\"");
    } else {
      if (!line.file.empty()) return Error("only one file can be opened at start");
      if (KindOfFile(arg) == FileKind::Unknown) {
        return Error("\"" + arg + "\" is neither an experiment (.CAS) nor a CA file (.CA)");
      }
      line.file = arg;
    }
  }
  return line;
}

std::string UsageText() {
  return "Usage: tivra [--seed N] [FILE.CAS | FILE.CA]\n"
         "       tivra --help | --version\n"
         "\n"
         "TIVRA: cellular automata for power grid simulation, a laboratory for\n"
         "one-dimensional cellular automata.\n"
         "\n"
         "  FILE.CAS     open this experiment at start\n"
         "  FILE.CA      load this CA into the focus tile at start\n"
         "  --seed N     seed the random source with N (1 to 65535) instead of the\n"
         "               clock; the status bar shows the seed of every run\n"
         "  -h, --help   show this text and exit\n"
         "  --version    show the version and exit\n";
}

std::string VersionText() { return "tivra 1.0\n"; }

FileKind KindOfFile(const std::string& path) {
  if (EndsWithNoCase(path, ".cas")) return FileKind::Experiment;
  if (EndsWithNoCase(path, ".ca")) return FileKind::Individual;
  return FileKind::Unknown;
}

}  // namespace tivra
