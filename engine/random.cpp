#include "engine/random.h"

#include <ctime>

namespace tivra {

uint16_t sixteenbits(RandomSource& r, uint16_t seed) {
  if (seed != 0) {
    r.Seed(RandomKind::kClassic, seed);
    return seed;
  }
  return r.Step();
}

void rseed(RandomSource& r, uint16_t n) { sixteenbits(r, n); }

uint16_t Randomize(RandomSource& r) {
  const auto seed = static_cast<uint16_t>(static_cast<uint32_t>(std::time(nullptr)) & 0xFFFFu);
  rseed(r, seed);
  return seed;
}

void jolt_permute_buffer(RandomSource& r, uint8_t n) {
  if (n > 128) return;
  uint8_t* permute_buffer = r.PermuteBuffer();
  uint8_t available[128];
  for (int k = 0; k < n; ++k) available[k] = static_cast<uint8_t>(k);
  for (int i = 0; i < n; ++i) {
    const int left = n - i;
    const int j = Random(r, static_cast<uint16_t>(left));
    permute_buffer[i] = available[j];
    for (int k = j; k + 1 < left; ++k) available[k] = available[k + 1];
  }
}

}  // namespace tivra
