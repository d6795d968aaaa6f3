#pragma once
// The one place where reals become text and text becomes reals, for the CA
// and experiment files and the JSON state, in the desktop and in the browser
// build alike (whose standard library has no floating-point to_chars or
// from_chars). Formatting wraps fmt, parsing wraps fast_float; neither reads
// the locale, so every desktop writes and reads the same bytes.
//
// The texts are those std::to_chars gives: the shortest text that reads back
// to the same value (of the value's own type), in fixed or scientific form,
// whichever is shorter (fixed on a tie), exponents signed and of at least two
// digits ("1e+20", "5e-07"); fixed-point with a given number of decimals
// correctly rounded. Non-finite values give "inf", "-inf" or "nan".

#include <string>
#include <system_error>

namespace tivra {

// Shortest round-trip text, fixed or scientific as std::to_chars(value).
std::string ShortestText(double value);
std::string ShortestText(float value);
// Shortest round-trip text in fixed-point, as std::to_chars(value, fixed).
std::string ShortestFixedText(double value);
std::string ShortestFixedText(float value);
// Fixed-point with exactly `decimals` decimals (0 or more), correctly
// rounded, as std::to_chars(value, fixed, decimals).
std::string FixedText(double value, int decimals);

struct ParseRealResult {
  const char* ptr;
  std::errc ec;
};

// Reads a real from [first, last) as std::from_chars(first, last, value)
// with the general format does: an optional '-', digits with an optional
// point, an optional exponent. On success `value` holds the nearest double;
// a text whose value overflows or underflows to zero gives
// errc::result_out_of_range, and text that is no number gives
// errc::invalid_argument; on either failure `value` is left as it was.
ParseRealResult ParseReal(const char* first, const char* last, double& value);

}  // namespace tivra
