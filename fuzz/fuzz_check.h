#pragma once
// What both fuzzers demand of the engine after any input: every CA valid,
// whatever loaded writes and reads back unchanged, and every loaded CA still
// valid after a few rows (a value that loads but breaks the step). A failure
// aborts, which libFuzzer reports as a crash with the input that caused it.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/ca.h"
#include "render/bitmap.h"
#include "tests/engine/ca_validity.h"

namespace tivra::fuzz {

inline void Require(const std::string& problem, const char* where) {
  if (problem.empty()) return;
  std::fprintf(stderr, "%s: %s\n", where, problem.c_str());
  std::abort();
}

// The rows each loaded CA is stepped.
inline constexpr int kStepRows = 8;

inline void StepAndRequireValid(CA& ca, WindowSurface& surface, const char* where) {
  for (int row = 0; row < kStepRows; ++row) ca.Update(surface);
  Require(testing::CheckCAValid(ca), where);
}

}  // namespace tivra::fuzz
