#pragma once
// The random source of the tests' and benchmarks' own CAs and populations.
// Each test program runs its cases one after another on one thread, so one
// source serves them all, seeded by each case as it needs; a case that runs
// populations side by side gives each its own source.

#include "engine/random.h"
#include "engine/random_source.h"

namespace tivra::testing {

inline RandomSource& Rng() {
  static RandomSource source;
  return source;
}

}  // namespace tivra::testing
