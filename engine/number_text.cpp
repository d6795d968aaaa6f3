#include "engine/number_text.h"

#include <fast_float/fast_float.h>
#include <fmt/format.h>

#include <cmath>
#include <cstdlib>
#include <string_view>

namespace tivra {
namespace {

// A finite non-zero value's shortest digits d1 d2 ... dn (no leading or
// trailing zeros) and the exponent e of d1.d2...dn x 10^e.
struct Decimal {
  bool negative = false;
  std::string digits;
  int exponent = 0;
};

// fmt's "{}" gives the shortest round-trip digits, but lays them out by its
// own rule; take the digits and the exponent out of its text.
Decimal Decompose(std::string_view text) {
  Decimal d;
  size_t i = 0;
  if (i < text.size() && text[i] == '-') {
    d.negative = true;
    ++i;
  }
  int point = -1;  // digits before the point, counting leading zeros
  int seen = 0;
  int first_nonzero = -1;
  for (; i < text.size() && text[i] != 'e'; ++i) {
    char c = text[i];
    if (c == '.') {
      point = seen;
      continue;
    }
    if (c != '0' && first_nonzero < 0) first_nonzero = seen;
    if (first_nonzero >= 0) d.digits += c;
    ++seen;
  }
  if (point < 0) point = seen;
  int exp10 = 0;
  if (i < text.size()) exp10 = std::atoi(std::string(text.substr(i + 1)).c_str());
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  d.exponent = point - first_nonzero - 1 + exp10;
  return d;
}

// The shortest digits laid out in fixed-point; a value with no fraction is
// written as its exact integer, as std::to_chars does, since the text is
// then no longer than with zeros after the shortest digits.
std::string FixedLayout(const Decimal& d, double value) {
  int n = static_cast<int>(d.digits.size());
  int e = d.exponent;
  if (e >= n - 1) return FixedText(value, 0);
  std::string out = d.negative ? "-" : "";
  if (e >= 0) {
    out.append(d.digits, 0, static_cast<size_t>(e + 1));
    out += '.';
    out.append(d.digits, static_cast<size_t>(e + 1));
  } else {
    out += "0.";
    out.append(static_cast<size_t>(-e - 1), '0');
    out += d.digits;
  }
  return out;
}

std::string ScientificLayout(const Decimal& d) {
  std::string out = d.negative ? "-" : "";
  out += d.digits[0];
  if (d.digits.size() > 1) {
    out += '.';
    out.append(d.digits, 1);
  }
  int e = d.exponent;
  out += e < 0 ? "e-" : "e+";
  int magnitude = std::abs(e);
  if (magnitude < 10) out += '0';
  out += std::to_string(magnitude);
  return out;
}

// Zero and the non-finite values are laid out alike by both rules.
template <typename T>
bool Special(T value, std::string& out) {
  if (std::isnan(value)) {
    out = std::signbit(value) ? "-nan" : "nan";
  } else if (std::isinf(value)) {
    out = value < 0 ? "-inf" : "inf";
  } else if (value == 0) {
    out = std::signbit(value) ? "-0" : "0";
  } else {
    return false;
  }
  return true;
}

template <typename T>
std::string Shortest(T value) {
  std::string out;
  if (Special(value, out)) return out;
  Decimal d = Decompose(fmt::format("{}", value));
  std::string fixed = FixedLayout(d, static_cast<double>(value));
  std::string scientific = ScientificLayout(d);
  return fixed.size() <= scientific.size() ? fixed : scientific;
}

template <typename T>
std::string ShortestFixed(T value) {
  std::string out;
  if (Special(value, out)) return out;
  return FixedLayout(Decompose(fmt::format("{}", value)), static_cast<double>(value));
}

}  // namespace

std::string ShortestText(double value) { return Shortest(value); }
std::string ShortestText(float value) { return Shortest(value); }
std::string ShortestFixedText(double value) { return ShortestFixed(value); }
std::string ShortestFixedText(float value) { return ShortestFixed(value); }

std::string FixedText(double value, int decimals) {
  std::string out;
  if (!std::isfinite(value)) {
    Special(value, out);
    return out;
  }
  if (decimals < 0) decimals = 0;
  out = fmt::format("{:.{}f}", value, decimals);
  // Beyond some hundreds of decimals fmt may stop before the last digits,
  // which are then zeros of the exact value.
  size_t dot = out.find('.');
  size_t have = dot == std::string::npos ? 0 : out.size() - dot - 1;
  if (decimals > 0 && dot == std::string::npos) out += '.';
  out.append(static_cast<size_t>(decimals) - have, '0');
  return out;
}

ParseRealResult ParseReal(const char* first, const char* last, double& value) {
  double parsed = 0;
  auto res = fast_float::from_chars(first, last, parsed, fast_float::chars_format::general);
  if (res.ec != std::errc()) return {first, res.ec};
  // fast_float rounds an overflow to infinity and an underflow to zero
  // without saying so; the standard library calls both out of range.
  bool out_of_range = std::isinf(parsed);
  if (parsed == 0) {
    for (const char* p = first; p != res.ptr && *p != 'e' && *p != 'E'; ++p) {
      if (*p >= '1' && *p <= '9') out_of_range = true;
    }
  }
  if (out_of_range) return {res.ptr, std::errc::result_out_of_range};
  value = parsed;
  return {res.ptr, std::errc()};
}

}  // namespace tivra
