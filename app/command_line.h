#pragma once
// The command line of `tivra`:
//   tivra [--seed N] [--rng classic|philox] [FILE.CAS | FILE.CA]
//   tivra --help | --version
// --seed N (given once, as for tivra-run: 1 to 65535, or 1 to 2^63 - 1 with
// --rng philox) seeds the random source with N instead of the clock, so a
// run can be repeated; --rng picks the source (classic unless told); a file is
// opened at start, an experiment (.CAS) or a single CA (.CA) into the focus,
// told apart by its extension in either case. Qt's own options are taken
// out before this parser sees the line.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/random_source.h"

namespace tivra {

struct CommandLine {
  enum class Action { Run, Help, Version, Error };
  Action action = Action::Run;
  std::optional<uint64_t> seed;
  RandomKind rng = RandomKind::kClassic;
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
