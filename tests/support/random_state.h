#pragma once
// The whole state of the random source, taken and put back, so that two
// runs of the same script can each start from the same draws and be checked
// for having drawn the same numbers.

#include <cstdint>
#include <cstring>

#include "engine/random.h"

namespace tivra::testing {

struct RandomState {
  uint16_t shift = 0;
  uint16_t steps = 0;
  uint8_t permute[128] = {};

  static RandomState Now() {
    RandomState s;
    s.shift = shiftregister;
    s.steps = count;
    std::memcpy(s.permute, permute_buffer, sizeof s.permute);
    return s;
  }
  void Restore() const {
    shiftregister = shift;
    count = steps;
    std::memcpy(permute_buffer, permute, sizeof permute);
  }
  bool operator==(const RandomState& o) const {
    return shift == o.shift && steps == o.steps && std::memcmp(permute, o.permute, 128) == 0;
  }
};

}  // namespace tivra::testing
