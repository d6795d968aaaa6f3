#pragma once
// The two command lines of tivra-run that run many runs instead of one:
//
//   tivra-run --sweep FILE.json --out FILE.csv [--jobs N] [--shard I/N] [--resume] [--isolate]
//   tivra-run --merge FILE.json OUT.csv PART.csv...
//
// No option of the single run applies to them. Parsing never exits.

#include <string>
#include <vector>

namespace tivra::cli {

struct SweepOptions {
  bool merge = false;
  std::string sweep;  // the sweep file
  std::string out;
  int jobs = 0;  // 0: the processors this process may use
  int shard = 0;
  int shards = 1;
  bool sharded = false;  // --shard given
  bool resume = false;
  bool isolate = false;            // each run a child process, as the yardstick and the safe way
  std::vector<std::string> parts;  // --merge's inputs
};

struct SweepParseResult {
  SweepOptions options;
  std::string error;  // empty on success
};

// True when `args` (without the program name) ask for a sweep or a merge, so
// that they go to ParseSweepOptions rather than to the single run's parser.
bool IsSweepCommand(const std::vector<std::string>& args);
SweepParseResult ParseSweepOptions(const std::vector<std::string>& args);

// The usage lines of the two commands.
extern const char* const kSweepUsage;

// The most --jobs a sweep takes.
inline constexpr int kMaxSweepJobs = 4096;

}  // namespace tivra::cli
