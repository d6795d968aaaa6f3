#pragma once
// What both fuzzers demand of the engine after any input: every CA valid, and
// whatever loaded writes and reads back unchanged. A failure aborts, which
// libFuzzer reports as a crash with the input that caused it.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/engine/ca_validity.h"

namespace tivra::fuzz {

inline void Require(const std::string& problem, const char* where) {
  if (problem.empty()) return;
  std::fprintf(stderr, "%s: %s\n", where, problem.c_str());
  std::abort();
}

}  // namespace tivra::fuzz
