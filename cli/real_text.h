#pragma once
// How the runner's outputs write a real: the shortest text that reads back to
// the same value of its own type (float or double), "null" when not finite.

#include <charconv>
#include <cmath>
#include <string>

namespace tivra::cli {

template <typename Real>
std::string RealText(Real x) {
  if (!std::isfinite(x)) return "null";
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, x);
  if (ec != std::errc()) return "null";
  return std::string(buf, end);
}

}  // namespace tivra::cli
