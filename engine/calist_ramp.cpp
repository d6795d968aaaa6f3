// The information grid's side of the population: range limits per parameter
// code and the installation of a computed ramp into the shown CAs.

#include <algorithm>
#include <utility>

#include "engine/calist.h"

namespace tivra {

namespace {

// Ramped values end up in single-precision fields; a typed range is kept well
// inside that range so that no ramp value overflows a float.
constexpr double kRampLimit = 1e30;

void RaiseMinimum(double* minmax, double lowest) {
  if (minmax[0] < lowest) minmax[0] = lowest;
  if (minmax[1] < minmax[0]) minmax[1] = minmax[0];
}

void ClampBoth(double* minmax, double lo, double hi) {
  for (int i = 0; i < 2; ++i) minmax[i] = std::clamp(minmax[i], lo, hi);
}

}  // namespace

void CAlist::CheckRange(int paramcode, double* minmax) {
  if (minmax[1] < minmax[0]) std::swap(minmax[0], minmax[1]);
  switch (paramcode) {
    case 1:
    case 2:
    case 8:
      ClampBoth(minmax, -kRampLimit, kRampLimit);
      RaiseMinimum(minmax, 0.0003);
      break;
    case 9:
    case 12:
      ClampBoth(minmax, -kRampLimit, kRampLimit);
      RaiseMinimum(minmax, 0.1);
      break;
    case 3:
    case 11:
      ClampBoth(minmax, 1.0, 1000.0);
      break;
    case 4:
      ClampBoth(minmax, 1.0, 10000.0);
      break;
    case 5:
      ClampBoth(minmax, 0.0, 256.0);
      break;
    case 6:
      ClampBoth(minmax, 0.1, 0.9);
      break;
    case 7:
      ClampBoth(minmax, 2.0, 255.0);
      break;
    case 10:
      ClampBoth(minmax, 1.0, 5000.0);
      break;
    default:
      break;
  }
}

void CAlist::Install_Ramp(int paramcode, const double* ramptable) {
  for (int i = 0; i < count; ++i) list[i]->Install_Ramp(paramcode, ramptable[i]);
}

void CA::Install_Ramp(int paramcode, double rampvalue) {
  switch (paramcode) {
    case 1:
      Set_time_step(rampvalue);
      break;
    case 2:
      Set_space_step(rampvalue);
      break;
    case 3:
      Set_max_velocity(rampvalue);
      break;
    case 4:
      Set_max_intensity(rampvalue);
      break;
    case 5:
      Set_heat_inc(rampvalue);
      break;
    case 6:
      Setlambda(static_cast<float>(rampvalue));
      break;
    case 7:
      Set_band_count(rampvalue);
      break;
    case 8:
      Set_friction(rampvalue);
      break;
    case 9:
      Set_spring(rampvalue);
      break;
    case 10:
      Set_driver_amp(rampvalue);
      break;
    case 11:
      Set_driver_freq(rampvalue);
      break;
    case 12:
      Set_mass(rampvalue);
      break;
    default:
      break;
  }
}

}  // namespace tivra
