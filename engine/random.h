#pragma once
// The draw functions of the program. Every random choice of a run draws
// through them from the run's one source (engine/random_source.h), so a run
// is fixed by its source, its seed and the order in which the parts of the
// program draw. Each reads 16-bit values, whichever kind the source is.
//
// A source is not guarded: one run, one thread at a time.

#include <cstdint>

#include "engine/random_source.h"

namespace tivra {

// The classic seeding. Non-zero seed: the source becomes the classic
// register at the seed with its counter cleared; returns the seed (no step).
// Zero: one step of the source, returning the new value.
uint16_t sixteenbits(RandomSource& r, uint16_t seed);
void rseed(RandomSource& r, uint16_t n);
// Classic seeding from the low 16 bits of the calendar clock; returns the seed used.
uint16_t Randomize(RandomSource& r);
// Inline: a new CA draws millions of them.
// 0 .. n-1, one step; 0 and no step for n == 0.
inline uint16_t Random(RandomSource& r, uint16_t n) {
  if (n == 0) return 0;
  return static_cast<uint16_t>(r.Step() % n);
}
// 0 .. n-1, two steps (the first draw is the high half).
inline uint32_t Longrandom(RandomSource& r, uint32_t n) {
  if (n == 0) return 0;
  const uint32_t high = r.Step();
  const uint32_t pick = (high << 16) | r.Step();
  return pick % n;
}
inline uint8_t Randombyte(RandomSource& r) { return static_cast<uint8_t>(r.Step() & 0xFFu); }
// k / 65536 for the new value k.
inline float Randomreal(RandomSource& r) {
  const float caste = static_cast<float>(r.Step() / 65536.0);
  return caste;
}
// 1 - 2 * Randomreal().
inline float Randomsignreal(RandomSource& r) {
  return static_cast<float>(1.0 - 2.0 * Randomreal(r));
}
// +1 or -1 from bit 0 of the new value.
inline float Randomsign(RandomSource& r) { return (r.Step() & 1u) ? 1.0f : -1.0f; }
// A random permutation of 0 .. n-1 into the first n entries of the source's
// permute buffer (n draws); nothing for n above 128.
void jolt_permute_buffer(RandomSource& r, uint8_t n);

}  // namespace tivra
