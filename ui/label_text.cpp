#include "ui/label_text.h"

#include <cmath>
#include <cstdio>

namespace tivra {

namespace {

// A whole, finite, non-negative double in plain decimal.
std::string WholeNumber(double whole) {
  char buffer[400];
  // + 0.0 turns a negative zero into zero.
  std::snprintf(buffer, sizeof buffer, "%.0f", whole + 0.0);
  return buffer;
}

}  // namespace

std::string LabelText(std::string_view title, double d) {
  std::string text(title);
  text += " = ";
  if (std::isnan(d)) return text + "NaN";
  if (std::isinf(d)) return text + (d < 0 ? "-Infinity" : "Infinity");

  const bool minus = d < 0;
  if (minus) d = -d;
  // Within the 32-bit range these are exactly the integer truncations; beyond
  // it the same steps on whole doubles keep the text defined.
  double ld = std::trunc(d);
  d -= ld;
  d *= 1000.0;
  double ldd = std::trunc(d);
  d -= ldd;
  if (d >= 0.5) ldd += 1;
  if (ldd > 999) {
    ldd -= 1000;
    ld += 1;
  }
  if (minus) text += '-';
  text += WholeNumber(ld);
  text += '.';
  if (ldd >= 1 && ldd <= 9) {
    text += "00";
  } else if (ldd >= 10 && ldd <= 99) {
    text += "0";
  }
  text += WholeNumber(ldd);
  return text;
}

}  // namespace tivra
