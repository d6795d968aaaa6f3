#pragma once
// The draw functions of the program. Every random choice of the system draws
// through them from the process's one source (engine/random_source.h), so a
// run is fixed by its source, its seed and the order in which the parts of
// the program draw. Each reads 16-bit values, whichever kind the source is.
//
// Single-threaded by design: the source and the permute buffer are unguarded.

#include <cstdint>

#include "engine/random_source.h"

namespace tivra {

extern uint8_t permute_buffer[128];  // last permutation made by jolt_permute_buffer

// The classic seeding. Non-zero seed: the source becomes the classic
// register at the seed with its counter cleared; returns the seed (no step).
// Zero: one step of the source, returning the new value.
uint16_t sixteenbits(uint16_t seed);
void rseed(uint16_t n);
// Classic seeding from the low 16 bits of the calendar clock; returns the seed used.
uint16_t Randomize();
uint16_t Random(uint16_t n);      // 0 .. n-1, one step; 0 and no step for n == 0
uint32_t Longrandom(uint32_t n);  // 0 .. n-1, two steps (first draw is the high half)
uint8_t Randombyte();
float Randomreal();      // k / 65536 for the new value k
float Randomsignreal();  // 1 - 2 * Randomreal()
float Randomsign();      // +1 or -1 from bit 0 of the new value
void jolt_permute_buffer(uint8_t n);

}  // namespace tivra
