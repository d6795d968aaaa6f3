#pragma once
// The physical parameters of an analog CA, as one value: the record a CA
// runs on, the record a file holds, and what a copy or a crossover takes
// over. The quantities a row step uses (the half step, the acceleration and
// the driver's angular factor) follow from these and the type, through
// DeriveStepQuantities only; nothing else computes them.
//
// Each parameter is single precision; every derived value is computed in
// double precision and rounded once when stored.

#include <cstdint>

namespace tivra {

// 2 pi as the rules use it, to nine decimals.
inline constexpr double kTwoPi = 6.283185306;

struct Physics {
  float time_step = 0;
  float space_step = 0;
  int16_t band_count = 64;
  float heat_inc = 1;
  float max_intensity = 0;
  float max_velocity = 0;
  float friction_multiplier = 0;
  float spring_multiplier = 0;
  float driver_multiplier = 0;
  float frequency_multiplier = 0;
  float mass = 0;
};

struct StepQuantities {
  // The space step the rule runs on: its own for "Driven Heat" and
  // "Fermi-Pasta-Ulam", twice the time step for every other type.
  float space_step = 0;
  float half_time_step = 0;
  float acceleration_multiplier = 0;
  float frequency_factor = 0;
};

// The step quantities of a CA of type `type` with parameters `p`.
StepQuantities DeriveStepQuantities(int type, const Physics& p);

}  // namespace tivra
