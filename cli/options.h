#pragma once
// The command line of tivra-run. Parsing never exits: it returns the options
// or a one-line reason for a usage error.

#include <optional>
#include <string>
#include <vector>

namespace tivra::cli {

struct Options {
  std::optional<unsigned> seed;  // 1 .. 65535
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

// The largest client area the runner accepts, per edge.
inline constexpr int kMaxEdge = 16384;

}  // namespace tivra::cli
