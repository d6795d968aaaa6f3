#pragma once
// The command line of `tivra`:
//   tivra [--seed N] [FILE.CAS | FILE.CA]
//   tivra --help | --version
// --seed N (1 to 65535, given once, as for tivra-run) seeds the random
// source with N instead of the clock, so a run can be repeated; a file is
// opened at start, an experiment (.CAS) or a single CA (.CA) into the focus,
// told apart by its extension in either case. Qt's own options are taken
// out before this parser sees the line.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tivra {

struct CommandLine {
  enum class Action { Run, Help, Version, Error };
  Action action = Action::Run;
  std::optional<uint16_t> seed;
  std::string file;
  std::string error;  // for Action::Error: what is wrong, one line
};

// `args` without the program name.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

std::string UsageText();
std::string VersionText();

enum class FileKind { Experiment, Individual, Unknown };
// By extension, ignoring case: ".CAS" an experiment, ".CA" a single CA.
FileKind KindOfFile(const std::string& path);

}  // namespace tivra
