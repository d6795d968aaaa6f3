#include "app/command_line.h"

#include <cctype>

#include "engine/random_source.h"

namespace tivra {

namespace {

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
  // Either may come first; the seed is read once the source is known.
  std::optional<std::string> seed_text, rng_text;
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
    } else if (!options_done && (arg == "--seed" || arg.rfind("--seed=", 0) == 0 ||
                                 arg == "--rng" || arg.rfind("--rng=", 0) == 0)) {
      // As in tivra-run, so that a seed run here can be run again headless.
      const bool is_seed = arg.rfind("--seed", 0) == 0;
      const std::string name = is_seed ? "--seed" : "--rng";
      std::optional<std::string>& slot = is_seed ? seed_text : rng_text;
      if (slot) return Error(name + " given more than once");
      if (arg == name) {
        if (i + 1 >= args.size()) {
          return Error(is_seed ? SeedRefusal(name, RandomKind::kClassic, "")
                               : RngRefusal(name, ""));
        }
        slot = args[++i];
      } else {
        slot = arg.substr(name.size() + 1);
      }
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
  if (rng_text) {
    const auto kind = RandomKindNamed(*rng_text);
    if (!kind) return Error(RngRefusal("--rng", *rng_text));
    line.rng = *kind;
  }
  if (seed_text) {
    line.seed = ParseSeed(*seed_text, line.rng);
    if (!line.seed) return Error(SeedRefusal("--seed", line.rng, *seed_text));
  }
  return line;
}

std::string UsageText() {
  return "Usage: tivra [--seed N] [--rng classic|philox] [FILE.CAS | FILE.CA]\n"
         "       tivra --help | --version\n"
         "\n"
         "TIVRA: cellular automata for power grid simulation, a laboratory for\n"
         "one-dimensional cellular automata.\n"
         "\n"
         "  FILE.CAS     open this experiment at start\n"
         "  FILE.CA      load this CA into the focus tile at start\n"
         "  --seed N     seed the random source with N instead of the clock (1 to\n"
         "               65535; 1 to 9223372036854775807 with philox); the status\n"
         "               bar shows the seed of every run\n"
         "  --rng KIND   the random source: classic (the default, so that every run\n"
         "               ever made with a seed comes out as it always has) or philox\n"
         "               (every seed a stream of its own, as sweeps and the Python\n"
         "               module use by default for independent replicates)\n"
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
