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

uint16_t Random(RandomSource& r, uint16_t n) {
  if (n == 0) return 0;
  return static_cast<uint16_t>(r.Step() % n);
}

uint32_t Longrandom(RandomSource& r, uint32_t n) {
  if (n == 0) return 0;
  const uint32_t high = r.Step();
  const uint32_t pick = (high << 16) | r.Step();
  return pick % n;
}

uint8_t Randombyte(RandomSource& r) { return static_cast<uint8_t>(r.Step() & 0xFFu); }

float Randomreal(RandomSource& r) {
  const float caste = static_cast<float>(r.Step() / 65536.0);
  return caste;
}

float Randomsignreal(RandomSource& r) { return static_cast<float>(1.0 - 2.0 * Randomreal(r)); }

float Randomsign(RandomSource& r) { return (r.Step() & 1u) ? 1.0f : -1.0f; }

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
