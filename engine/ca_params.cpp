// Physical parameters of a CA: the derived quantities, the step operations of
// the "+" / "-" buttons and the setters used by the information grid.
//
// Each parameter is an f32 field; every new value is computed in double
// precision and rounded once when stored. The factors 0.6, 0.9, 1.1 and -2
// and the thresholds 0.0003, 0.01 and 0.1 are doubles; a value replaced by a
// threshold is stored as its f32, which lies a little above the double, so a
// replaced value passes the floor test that follows it.

#include <cmath>

#include "engine/ca.h"

namespace tivra {

namespace {

float Scaled(float x, double factor) { return static_cast<float>(static_cast<double>(x) * factor); }

// Time and space step: near zero any press flips the sign and doubles the
// magnitude, so a step never becomes 0; otherwise "+" moves towards larger
// values and "-" towards smaller ones, through zero into the negatives.
void StepSigned(float& x, int updown) {
  if (std::fabs(static_cast<double>(x)) < 0.0003) {
    x = Scaled(x, -2.0);
    return;
  }
  bool up = updown > 0;
  if (x < 0.0f) up = !up;
  x = Scaled(x, up ? 1.1 : 0.9);
}

void FlipNearZero(float& x) {
  if (std::fabs(static_cast<double>(x)) < 0.0003) x = Scaled(x, -2.0);
}

// The step of the two ranges depends on the value before the step: 1 below
// 5, 50 above 100, else 10. Going down from exactly 5 takes the small step,
// so that "-" retraces the path of "+" (4 -> 5 -> 15 and 15 -> 5 -> 4)
// instead of jumping from 5 to the floor.
void StepRange(float& x, int updown, double hi) {
  const bool up = updown > 0;
  double step = 10.0;
  if (x < 5.0f || (!up && x == 5.0f))
    step = 1.0;
  else if (x > 100.0f)
    step = 50.0;
  double v = static_cast<double>(x) + (up ? step : -step);
  if (v < 1.0)
    v = 1.0;
  else if (v > hi)
    v = hi;
  x = static_cast<float>(v);
}

// Multiplicative step of a non-negative parameter that can be stepped down to
// 0 and back up: from 0, "+" starts at `restart`; below `floor` it drops to 0.
void StepToZero(float& x, int updown, double restart, double floor) {
  if (updown > 0) {
    if (x == 0.0f) x = static_cast<float>(restart);
    x = Scaled(x, 1.5);
  } else {
    x = Scaled(x, 0.6);
  }
  if (x < floor) x = 0.0f;
}

void Clamp(float& x, double lo, double hi) {
  if (x < lo)
    x = static_cast<float>(lo);
  else if (x > hi)
    x = static_cast<float>(hi);
}

void FloorTo(float& x, double floor) {
  if (x < floor) x = static_cast<float>(floor);
}

int16_t ClampBands(double bands) {
  // Tested in double before the truncation, so that no value (NaN, huge)
  // reaches an integer conversion it does not fit.
  if (!(bands >= 2.0)) return 2;
  if (bands > 255.0) return 255;
  return static_cast<int16_t>(bands);
}

}  // namespace

StepQuantities DeriveStepQuantities(int type, const Physics& p) {
  StepQuantities q;
  const double dt = p.time_step;
  q.half_time_step = static_cast<float>(dt / 2.0);
  q.space_step =
      type != kFermiPastaUlam && type != kDrivenHeat ? static_cast<float>(2.0 * dt) : p.space_step;
  const double dx = q.space_step;
  q.acceleration_multiplier = static_cast<float>(dt / (dx * dx));
  if (type == kWaveEquation2) {
    q.acceleration_multiplier =
        static_cast<float>(static_cast<double>(q.acceleration_multiplier) / 12.0);
  }
  q.frequency_factor =
      static_cast<float>(static_cast<double>(p.frequency_multiplier) * kTwoPi / (dt * 200.0));
  return q;
}

void CA::Adjust_acceleration_multiplier() {
  const StepQuantities q = DeriveStepQuantities(type_ca, physics());
  space_step = q.space_step;
  half_time_step = q.half_time_step;
  acceleration_multiplier = q.acceleration_multiplier;
  frequency_factor = q.frequency_factor;
}

void CA::Change_time_step(int updown) {
  StepSigned(time_step, updown);
  Adjust_acceleration_multiplier();
}

void CA::Change_space_step(int updown) {
  StepSigned(space_step, updown);
  Adjust_acceleration_multiplier();
}

void CA::Change_band_count(int updown) {
  int bands = updown > 0 ? band_count * 2 : band_count / 2;
  if (bands < 2)
    bands = 2;
  else if (bands > 255)
    bands = 255;
  band_count = static_cast<int16_t>(bands);
  Setcolortable();
}

void CA::Change_max_intensity(int updown) { StepRange(max_intensity, updown, 10000.0); }

void CA::Change_max_velocity(int updown) { StepRange(max_velocity, updown, 1000.0); }

void CA::Change_heat_inc(int updown) {
  StepToZero(heat_inc, updown, 0.0003, 0.0003);
  Clamp(heat_inc, 0.0, 256.0);
}

void CA::Change_spring(int updown) { StepToZero(spring_multiplier, updown, 0.01, 0.01); }

void CA::Change_friction(int updown) { StepToZero(friction_multiplier, updown, 0.0003, 0.0003); }

void CA::Change_driver_amp(int updown) {
  float& x = driver_multiplier;
  if (updown > 0) {
    // From 0 the amplitude restarts at 0.1 itself, not at 1.5 times it.
    x = x == 0.0f ? 0.1f : Scaled(x, 1.5);
  } else {
    x = Scaled(x, 0.6);
    if (x < 0.1) x = 0.0f;
  }
  if (x < 0.0f)
    x = 0.0f;
  else if (x > max_intensity)
    x = max_intensity;
}

void CA::Change_driver_freq(int updown) {
  frequency_multiplier = Scaled(frequency_multiplier, updown > 0 ? 1.5 : 0.6);
  Clamp(frequency_multiplier, 0.1, 100.0);
  Adjust_acceleration_multiplier();
}

void CA::Change_mass(int updown) {
  mass = Scaled(mass, updown > 0 ? 1.5 : 0.6);
  FloorTo(mass, 0.1);
}

void CA::Set_time_step(double ts) {
  time_step = static_cast<float>(ts);
  FlipNearZero(time_step);
  Adjust_acceleration_multiplier();
}

void CA::Set_space_step(double ss) {
  space_step = static_cast<float>(ss);
  FlipNearZero(space_step);
  Adjust_acceleration_multiplier();
}

void CA::Set_band_count(double bc) {
  band_count = ClampBands(bc);
  Setcolortable();
}

void CA::Set_max_velocity(double mv) {
  max_velocity = static_cast<float>(mv);
  Clamp(max_velocity, 1.0, 1000.0);
}

void CA::Set_max_intensity(double mi) {
  max_intensity = static_cast<float>(mi);
  Clamp(max_intensity, 1.0, 10000.0);
}

void CA::Set_heat_inc(double hi) {
  heat_inc = static_cast<float>(hi);
  if (heat_inc == 0.0f) heat_inc = 0.0003f;
  if (heat_inc < 0.0003) heat_inc = 0.0f;
  Clamp(heat_inc, 0.0, 256.0);
}

void CA::Set_spring(double s) {
  spring_multiplier = static_cast<float>(s);
  FloorTo(spring_multiplier, 0.1);
}

void CA::Set_friction(double f) {
  friction_multiplier = static_cast<float>(f);
  Clamp(friction_multiplier, 0.0, 100.0);
}

void CA::Set_driver_amp(double da) {
  driver_multiplier = static_cast<float>(da);
  if (driver_multiplier < 1.0f)
    driver_multiplier = 1.0f;
  else if (driver_multiplier > max_intensity)
    driver_multiplier = max_intensity;
}

void CA::Set_driver_freq(double df) {
  frequency_multiplier = static_cast<float>(df);
  Clamp(frequency_multiplier, 1.0, 1000.0);
  Adjust_acceleration_multiplier();
}

void CA::Set_mass(double m) {
  mass = static_cast<float>(m);
  FloorTo(mass, 0.1);
}

void CA::Setfailstripe(int updown) { fail_stripe += updown > 0 ? 10.0 : -10.0; }

void CA::Setentropybonus(int updown) { entropy_bonus += updown > 0 ? 10.0 : -10.0; }

void CA::Setgeneratorflag(int onoff) {
  generatorflag = static_cast<uint8_t>(onoff);
  if (generatorflag != 0) Zeroseed();
}

}  // namespace tivra
