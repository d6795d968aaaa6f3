#pragma once
// The population's state as JSON, for scripts that read a run's result.
// Reals are written in their shortest round-trip form (a float field as the
// shortest text that reads back to the same float); non-finite reals, which
// JSON cannot hold, are written as null.

#include <cstdint>
#include <ostream>

#include "engine/calist.h"
#include "engine/random_source.h"

namespace tivra::lab {

struct RunInfo {
  uint64_t seed = 0;
  RandomKind rng = RandomKind::kClassic;  // written only when not classic
  long long ticks = 0;
};

void WriteStateJson(std::ostream& out, const CAlist& population, const RunInfo& run);

}  // namespace tivra::lab
