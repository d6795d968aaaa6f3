// The information grid's side of the population: range limits per parameter
// code and the installation of a computed ramp into the shown CAs, both as
// the parameter table gives them.

#include <algorithm>
#include <utility>

#include "engine/calist.h"
#include "engine/parameters.h"

namespace tivra {

namespace {

void ClampBoth(double* minmax, double lo, double hi) {
  for (int i = 0; i < 2; ++i) minmax[i] = std::clamp(minmax[i], lo, hi);
}

}  // namespace

void CAlist::CheckRange(int paramcode, double* minmax) {
  if (minmax[1] < minmax[0]) std::swap(minmax[0], minmax[1]);
  const Parameter* p = FindGridParameter(paramcode);
  if (p != nullptr && p->set != nullptr) ClampBoth(minmax, p->ramp_lo, p->ramp_hi);
}

void CAlist::Install_Ramp(int paramcode, const double* ramptable) {
  for (int i = 0; i < count; ++i) list[i]->Install_Ramp(paramcode, ramptable[i]);
}

void CA::Install_Ramp(int paramcode, double rampvalue) {
  const Parameter* p = FindGridParameter(paramcode);
  if (p != nullptr && p->set != nullptr) p->set(*this, rampvalue);
}

}  // namespace tivra
