// The shared number texts must give the bytes the standard library gives
// where it has floating-point to_chars and from_chars (the desktop build), so
// files and JSON stay the same in every build. Checked on the awkward values
// by name and on a sweep of bit patterns across the whole range.

#include "engine/number_text.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace tivra {
namespace {

// The overload without a format picks the shorter of plain and scientific notation. T is kept
// through the call because a float needs fewer digits than the same value as a double: 0.1f gives
// "0.1", but widened it gives "0.10000000149011612".
template <typename T>
std::string StdShortest(T v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

template <typename T>
std::string StdShortestFixed(T v) {
  // One buffer serves all calls of an instantiation, so the text is copied out up to r.ptr before
  // the next call overwrites it; to_chars writes no terminator.
  static std::string buf(2000, '\0');
  auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::fixed);
  return std::string(buf.data(), r.ptr);
}

std::string StdFixed(double v, int decimals) {
  // The longest text asked for here is the largest negative double with 1074 decimals: a sign, 309
  // digits, a point and 1074 more, 1385 characters.
  static std::string buf(2000, '\0');
  auto r =
      std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::fixed, decimals);
  return std::string(buf.data(), r.ptr);
}

const std::vector<double> kDoubles = {
    0.0,
    -0.0,
    1.0,
    -1.0,
    0.1,
    1.0 / 3.0,
    1e15,
    1e16,
    1e17,
    123456789012345680.0,
    1234567.0,
    1e-4,
    1.5e-5,
    1e-7,
    1e21,
    1e22,
    1e100,
    1e-100,
    5e-324,
    2.2250738585072014e-308,
    std::numeric_limits<double>::max(),
    -std::numeric_limits<double>::max(),
    std::numeric_limits<double>::infinity(),
    -std::numeric_limits<double>::infinity(),
    std::numeric_limits<double>::quiet_NaN(),
    0.5,
    100.0,
    1e5,
    123000.0,
    9007199254740993.0,
};

// Bit patterns spread over every exponent, from a fixed generator.
template <typename Bits>
std::vector<Bits> Patterns(int n) {
  std::vector<Bits> out;
  // The state must not start at zero, since shifts and xors would keep it there.
  uint64_t x = 0x9E3779B97F4A7C15u;
  for (int i = 0; i < n; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    // For 32-bit patterns the cast keeps the low half of the state.
    out.push_back(static_cast<Bits>(x));
  }
  return out;
}

TEST(NumberTextTest, ShortestMatchesToCharsForDoublesAndFloats) {
  for (double v : kDoubles) {
    EXPECT_EQ(ShortestText(v), StdShortest(v)) << v;
    float f = static_cast<float>(v);
    EXPECT_EQ(ShortestText(f), StdShortest(f)) << f;
  }
  for (uint64_t bits : Patterns<uint64_t>(20000)) {
    double v;
    std::memcpy(&v, &bits, sizeof v);
    // Comparing texts, not values, also covers NaN patterns and tells -0 from 0.
    ASSERT_EQ(ShortestText(v), StdShortest(v)) << bits;
  }
  for (uint32_t bits : Patterns<uint32_t>(20000)) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    ASSERT_EQ(ShortestText(f), StdShortest(f)) << bits;
  }
}

TEST(NumberTextTest, FixedTextsMatchToChars) {
  // 1074 decimals write any double exactly, as the smallest subnormal is 2^-1074.
  const int kDecimals[] = {0, 1, 2, 3, 7, 17, 30, 330, 1074};
  for (double v : kDoubles) {
    if (v != v) continue;
    EXPECT_EQ(ShortestFixedText(v), StdShortestFixed(v)) << v;
    EXPECT_EQ(ShortestFixedText(static_cast<float>(v)), StdShortestFixed(static_cast<float>(v)));
    for (int d : kDecimals) EXPECT_EQ(FixedText(v, d), StdFixed(v, d)) << v << " " << d;
  }
  for (uint64_t bits : Patterns<uint64_t>(3000)) {
    double v;
    std::memcpy(&v, &bits, sizeof v);
    // Drops NaN, infinities and long integers; tiny values stay in.
    if (v != v || v > 1e30 || v < -1e30) continue;
    ASSERT_EQ(ShortestFixedText(v), StdShortestFixed(v)) << bits;
    ASSERT_EQ(FixedText(v, static_cast<int>(bits % 40)), StdFixed(v, static_cast<int>(bits % 40)));
  }
}

TEST(NumberTextTest, ParseAgreesWithFromCharsIncludingRangeErrors) {
  // The long decimals straddle rounding limits: 2.4703282292062327e-324 lies just under half the
  // smallest subnormal and 2.4703282292062328e-324 just over, while 1.7976931348623158e308 still
  // rounds to the largest double and 1.7976931348623159e308 overflows.
  const char* kTexts[] = {
      "0",
      "-0",
      "1",
      "5.",
      ".5",
      "0.1",
      "1e5",
      "1E-5",
      "1e",
      "1e+",
      "-2.5e-3x",
      "abc",
      "",
      "-",
      "1e-310",
      "1e-400",
      "1e400",
      "-1e400",
      "0e999",
      "0.000",
      "00000.0000000000000000000000000000001e-300",
      "2.4703282292062327e-324",
      "2.4703282292062328e-324",
      "1.7976931348623158e308",
      "1.7976931348623159e308",
      "3.14159265358979323846264338327950288419716939937510582097494459",
  };
  for (const char* t : kTexts) {
    const char* end = t + std::strlen(t);
    // Both start at -7, so an output left unwritten on failure shows up in the last comparison,
    // which runs for failed parses too.
    double ours = -7, theirs = -7;
    ParseRealResult a = ParseReal(t, end, ours);
    std::from_chars_result b = std::from_chars(t, end, theirs, std::chars_format::general);
    EXPECT_EQ(a.ec, b.ec) << t;
    if (b.ec == std::errc()) {
      EXPECT_EQ(a.ptr, b.ptr) << t;
    }
    EXPECT_EQ(ShortestText(ours), ShortestText(theirs)) << t;
  }
}

TEST(NumberTextTest, ShortestTextReadsBack) {
  for (uint64_t bits : Patterns<uint64_t>(5000)) {
    double v;
    std::memcpy(&v, &bits, sizeof v);
    // Infinity minus itself is NaN, which is unequal to 0, so this skips infinities as well as
    // NaN.
    if (v != v || v - v != 0) continue;
    std::string text = ShortestText(v);
    double back = 0;
    ParseReal(text.data(), text.data() + text.size(), back);
    ASSERT_EQ(back, v) << text;
  }
}

}  // namespace
}  // namespace tivra
