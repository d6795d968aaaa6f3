#pragma once
// The command line of tivra-run. Parsing never exits: it returns the options
// or a one-line reason for a usage error.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/random_source.h"
#include "lab/run_limits.h"
#include "lab/set_keys.h"

namespace tivra::cli {

struct Options {
  std::optional<uint64_t> seed;  // 1 .. MaxSeed(rng)
  RandomKind rng = RandomKind::kClassic;
  int width = 640;
  int height = 480;
  std::string experiment;
  std::string load;
  bool zoom = false;
  long long ticks = 0;
  std::string rows;
  std::string state;
  std::string png;
  std::string save;
  std::string save_experiment;
  bool overwrite = false;
  std::vector<lab::SetItem> sets;  // in command-line order, radius and states merged
  std::optional<int> rule;         // Wolfram code 0 .. 255
  bool start_center = false;
  std::string stats;
  int jobs = 0;       // 0: the processors this process may use
  int row_width = 0;  // --width: 0 when not given
  // A movie of the window picture: one frame after every movie_every-th tick.
  std::string movie;
  long long movie_every = 3;
  int movie_fps = 30;
  bool help = false;
  bool version = false;
};

struct ParseResult {
  Options options;
  std::string error;  // empty on success
};

// `args` without the program name.
ParseResult ParseOptions(const std::vector<std::string>& args);

extern const char* const kUsage;

}  // namespace tivra::cli
