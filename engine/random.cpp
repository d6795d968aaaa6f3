#include "engine/random.h"

#include <ctime>

namespace tivra {

uint8_t permute_buffer[128] = {};

namespace {

inline uint16_t Step() { return random_source.Step(); }

}  // namespace

uint16_t sixteenbits(uint16_t seed) {
  if (seed != 0) {
    random_source.Seed(RandomKind::kClassic, seed);
    return seed;
  }
  return Step();
}

void rseed(uint16_t n) { sixteenbits(n); }

uint16_t Randomize() {
  const auto seed = static_cast<uint16_t>(static_cast<uint32_t>(std::time(nullptr)) & 0xFFFFu);
  rseed(seed);
  return seed;
}

uint16_t Random(uint16_t n) {
  if (n == 0) return 0;
  return static_cast<uint16_t>(Step() % n);
}

uint32_t Longrandom(uint32_t n) {
  if (n == 0) return 0;
  const uint32_t high = Step();
  const uint32_t pick = (high << 16) | Step();
  return pick % n;
}

uint8_t Randombyte() { return static_cast<uint8_t>(Step() & 0xFFu); }

float Randomreal() {
  const float caste = static_cast<float>(Step() / 65536.0);
  return caste;
}

float Randomsignreal() { return static_cast<float>(1.0 - 2.0 * Randomreal()); }

float Randomsign() { return (Step() & 1u) ? 1.0f : -1.0f; }

void jolt_permute_buffer(uint8_t n) {
  if (n > 128) return;
  uint8_t available[128];
  for (int k = 0; k < n; ++k) available[k] = static_cast<uint8_t>(k);
  for (int i = 0; i < n; ++i) {
    const int left = n - i;
    const int j = Random(static_cast<uint16_t>(left));
    permute_buffer[i] = available[j];
    for (int k = j; k + 1 < left; ++k) available[k] = available[k + 1];
  }
}

}  // namespace tivra
