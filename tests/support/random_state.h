#pragma once
// The whole state of the random source, taken and put back, so that two
// runs of the same script can each start from the same draws and be checked
// for having drawn the same numbers.

#include <cstdint>
#include <cstring>

#include "engine/random.h"
#include "tests/support/test_random.h"

namespace tivra::testing {

struct RandomState {
  RandomSource source;
  uint8_t permute[128] = {};

  static RandomState Now() {
    RandomState s;
    s.source = testing::Rng();
    std::memcpy(s.permute, testing::Rng().PermuteBuffer(), sizeof s.permute);
    return s;
  }
  void Restore() const {
    testing::Rng() = source;
    std::memcpy(testing::Rng().PermuteBuffer(), permute, sizeof permute);
  }
  bool operator==(const RandomState& o) const {
    return source == o.source && std::memcmp(permute, o.permute, 128) == 0;
  }
};

}  // namespace tivra::testing
