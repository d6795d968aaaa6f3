#pragma once
// The sweep file of tivra-run --sweep: a JSON object that names a base run
// (experiment, size, zoom, ticks), the seeds, fixed settings and the settings
// to vary. Keys keep the file's order, since the order of the settings is the
// order the runs apply them in and the order of the runs themselves. Every
// value is checked here, so that a bad file is refused before any run starts;
// whether a setting's key exists is the single run's to say.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/random_source.h"

namespace tivra::lab {

// A setting to vary and its values, as the texts handed to --set.
struct VaryKey {
  std::string key;
  std::vector<std::string> values;
};

struct SweepFile {
  std::string experiment;  // empty: the start-up population
  int width = 640;
  int height = 480;
  bool zoom = false;
  long long ticks = 0;
  // Sweeps are replicates, so philox by default: under the classic source
  // the streams of different seeds merge and most seeds repeat another's run.
  RandomKind rng = RandomKind::kPhilox;
  std::vector<uint64_t> seeds;                           // 1 .. MaxSeed(rng)
  std::vector<std::pair<std::string, std::string>> set;  // key, value text; in file order
  std::vector<VaryKey> vary;                             // in file order, the last fastest
};

struct SweepFileResult {
  SweepFile sweep;
  std::string error;  // "key 'vary.lambda': ...", empty on success
};

SweepFileResult ParseSweepFile(std::string_view text);

// The most runs one sweep may hold.
inline constexpr long long kMaxSweepRuns = 10'000'000;

// The text of a real that reads back as the same double, as --state writes it.
std::string RealValueText(double x);

}  // namespace tivra::lab
