#pragma once
// The cosine of the driven analog rules, in double precision.
//
// The diverse oscillators take one cosine per cell and step, which with the
// C library's cosine costs more than the rest of the rule. This one has no
// branch up to |x| < kCosReduced, so a row of it vectorises, and it is the
// same function in the per-cell rule and in the row loop, so both give the
// same bits. It also gives the same bits with every C library. Accuracy:
// within 2.5 units in the last place of the exact cosine for |x| <
// kCosReduced (the most near the zeros of the cosine, where the reduced
// argument's rounding counts most); beyond that (and for infinities and NaN)
// it is the C library's cosine.
//
// Method: x = k*pi/2 + r with |r| <= pi/4 (plus a rounding), pi/2 split into
// three parts so that k*part is exact for |k| < 2^20; then the Taylor series
// of cos r or sin r (exact factorials, rounded once) and the quadrant's sign.

#include <cmath>
#include <cstdint>
#include <cstring>

namespace tivra::wave {

// |x| below this takes the reduction; k stays below 2^19.
inline constexpr double kCosReduced = 5.0e5;

inline double CosReduced(double x) {
  constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;
  constexpr double kPio2Hi = 0x1.921fb544p+0;        // 33 bits
  constexpr double kPio2Mid = 0x1.0b4611a6p-34;      // the next 33 bits
  constexpr double kPio2Lo = 0x1.3198a2e037073p-69;  // the rest, rounded
  // Adding 1.5 * 2^52 rounds to an integer, which then sits in the low bits.
  constexpr double kRound = 0x1.8p52;
  const double shifted = x * kTwoOverPi + kRound;
  const double k = shifted - kRound;
  uint64_t quadrant;
  std::memcpy(&quadrant, &shifted, sizeof quadrant);
  const double r = ((x - k * kPio2Hi) - k * kPio2Mid) - k * kPio2Lo;
  const double z = r * r;
  // Horner in z of (cos r - 1) / z and (sin r - r) / (r z), highest term first.
  constexpr double kCos[] = {-1.0 / 2.0,
                             1.0 / 24.0,
                             -1.0 / 720.0,
                             1.0 / 40320.0,
                             -1.0 / 3628800.0,
                             1.0 / 479001600.0,
                             -1.0 / 87178291200.0,
                             1.0 / 20922789888000.0,
                             -1.0 / 6402373705728000.0};
  constexpr double kSin[] = {-1.0 / 6.0,
                             1.0 / 120.0,
                             -1.0 / 5040.0,
                             1.0 / 362880.0,
                             -1.0 / 39916800.0,
                             1.0 / 6227020800.0,
                             -1.0 / 1307674368000.0,
                             1.0 / 355687428096000.0,
                             -1.0 / 121645100408832000.0};
  double pc = kCos[8];
  double ps = kSin[8];
  for (int i = 7; i >= 0; --i) {
    pc = kCos[i] + z * pc;
    ps = kSin[i] + z * ps;
  }
  const double c = 1.0 + z * pc;
  const double s = r + r * z * ps;
  // Quadrant 0: cos r, 1: -sin r, 2: -cos r, 3: sin r; chosen with bit
  // operations, not selects, so that nothing is left to a branch.
  uint64_t cbits, sbits;
  std::memcpy(&cbits, &c, sizeof cbits);
  std::memcpy(&sbits, &s, sizeof sbits);
  const uint64_t odd = 0 - (quadrant & 1);
  const uint64_t sign = ((quadrant + 1) & 2) << 62;
  const uint64_t bits = ((sbits & odd) | (cbits & ~odd)) ^ sign;
  double result;
  std::memcpy(&result, &bits, sizeof result);
  return result;
}

inline bool CosNeedsLibrary(double x) { return !(std::fabs(x) < kCosReduced); }

inline double Cos(double x) { return CosNeedsLibrary(x) ? std::cos(x) : CosReduced(x); }

}  // namespace tivra::wave
