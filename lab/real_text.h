#pragma once
// How the runner's outputs write a real: the shortest text that reads back to
// the same value of its own type (float or double), "null" when not finite.

#include <cmath>
#include <string>

#include "engine/number_text.h"

namespace tivra::lab {

template <typename Real>
std::string RealText(Real x) {
  if (!std::isfinite(x)) return "null";
  return ShortestText(x);
}

}  // namespace tivra::lab
