#pragma once
// The one pseudo-random source of the program: a 16-bit ring of cells stepped
// by elementary rule 30 and whitened by a running step counter. Every random
// choice of the system draws from this one sequence, so a run is fixed by its
// seed and by the order in which the parts of the program draw.
//
// Single-threaded by design: the three globals are unguarded.

#include <cstdint>

namespace tivra {

extern uint16_t shiftregister;       // generator state; 1946 at load time
extern uint16_t count;               // steps since the last non-zero seeding
extern uint8_t permute_buffer[128];  // last permutation made by jolt_permute_buffer

// Non-zero seed: set the state, clear the counter, return the seed (no step).
// Zero: one step, returning the new state.
uint16_t sixteenbits(uint16_t seed);
void rseed(uint16_t n);
// Seed from the low 16 bits of the calendar clock; returns the seed used.
uint16_t Randomize();
uint16_t Random(uint16_t n);      // 0 .. n-1, one step; 0 and no step for n == 0
uint32_t Longrandom(uint32_t n);  // 0 .. n-1, two steps (first draw is the high half)
uint8_t Randombyte();
float Randomreal();      // k / 65536 for the new state k
float Randomsignreal();  // 1 - 2 * Randomreal()
float Randomsign();      // +1 or -1 from bit 0 of the new state
void jolt_permute_buffer(uint8_t n);

}  // namespace tivra
