// The analog row step: the eight cell rules against hand-computed cells, the
// row ends, the periodic wrap, the display tail (thinning, counting, time),
// narrow tiles, and the per-rule row functions against the plain form that
// calls the rule through the record's pointer cell by cell.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/ca.h"
#include "engine/ca_testing.h"
#include "engine/random.h"
#include "engine/wave_cos.h"
#include "tests/engine/population_fixture.h"
#include "tests/support/ca_peer.h"
#include "tests/support/test_random.h"

namespace tivra {
namespace {

using testing::PopulationFixture;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The coefficients a rule reads, written straight into the record so that a
// hand-computed cell needs no derived arithmetic.
struct Coeffs {
  float dt = 0.5f, half = 0.25f, accel = 0.25f, max_i = 10.0f, max_v = 4.0f;
  float kf = 0.0f, ks = 0.0f, kd = 0.0f, mass = 1.0f, heat = 0.0f, w = 0.0f, time = 0.0f;
};

void Apply(CA& ca, const Coeffs& k) {
  ca.time_step = k.dt;
  testing::CAPeer::HalfTimeStep(ca) = k.half;
  testing::CAPeer::AccelerationMultiplier(ca) = k.accel;
  ca.max_intensity = k.max_i;
  ca.max_velocity = k.max_v;
  ca.friction_multiplier = k.kf;
  ca.spring_multiplier = k.ks;
  ca.driver_multiplier = k.kd;
  ca.mass = k.mass;
  ca.heat_inc = k.heat;
  testing::CAPeer::FrequencyFactor(ca) = k.w;
  testing::CAPeer::Time(ca) = k.time;
}

void SetFactors(Wavecell& cell, float fm, float sm, float dm, float qm) {
  cell.friction_multiplier = fm;
  cell.spring_multiplier = sm;
  cell.driver_multiplier = dm;
  cell.frequency_multiplier = qm;
}

// Every cell of both wave rows gets the same factors, so that a row is the
// same law at every position.
void UniformFactors(CA& ca, float fm, float sm, float dm, float qm) {
  for (auto& row : testing::CAPeer::Waverowbuffer(ca)) {
    for (int i = 0; i < W; ++i) SetFactors(row[i], fm, sm, dm, qm);
  }
}

class AnalogTest : public ::testing::Test {
 protected:
  // A zero-seeded CA of `type` on a tile of n cells, nothing counted, no
  // generator, open ends.
  CA& Prepare(int type, int n) {
    CA& ca = pop.ca(0);
    ca.Settype(type);
    ca.Zeroseed();
    testing::CAPeer::HorzCount(ca) = static_cast<int16_t>(n);
    testing::CAPeer::Wrapflag(ca) = 0;
    testing::CAPeer::Generatorflag(ca) = 0;
    testing::CAPeer::Showmode(ca) = 0;
    ca.Setentropyflag(0);
    pop.pop->Setshowvelocity(0);
    return ca;
  }

  void Step(CA& ca) { ca.Update(pop.wbm.Window()); }

  // The source row of the next step: the row the last step computed.
  static std::vector<Wavecell> Row(const CA& ca, int n) {
    return std::vector<Wavecell>(testing::CAPeer::WaveSourceRow(ca),
                                 testing::CAPeer::WaveSourceRow(ca) + n);
  }

  PopulationFixture pop;
};

// --- the cell rules ------------------------------------------------------

struct CellCase {
  const char* name;
  int type;
  Coeffs k;
  float u[5];                 // source intensities of cells 0 .. 4
  float v;                    // source velocity of the computed cell
  float velocity, intensity;  // expected T[c]
  float tolerance;            // 0: exact
};

// With A = 0.25 the five-cell case reads as if 1/12 were already folded in.
const CellCase kCellCases[] = {
    // L = 1 - 4 + 5 = 2, dtutt = 0.5: v 0.25 + 0.5, u 2 + 0.75*0.5 + 0.25*0.5.
    {"wave", 12, {}, {1, 2, 5}, 0.25f, 0.75f, 2.5f, 0},
    // dtutt = 32 * 0.25 = 8: the velocity clamps to 4, the intensity still
    // takes the unclamped dtutt: -6 + 4*0.5 + 0.25*8.
    {"wave_velocity_clamped", 12, {}, {10, -6, 10}, 0.0f, 4.0f, -2.0f, 0},
    // 9 + 4*0.5 = 11 leaves +-10 and comes back from the other side.
    {"wave_intensity_wrapped", 12, {}, {9, 9, 9}, 4.0f, 4.0f, -9.0f, 0},
    // -1 + 32 - 90 + 80 - 8 = 13, dtutt 3.25: 3 + 3.25*0.5 + 0.25*3.25.
    {"wave2", 13, {}, {1, 2, 3, 5, 8}, 0.0f, 3.25f, 5.4375f, 0},
    {"wave2_wrapped", 13, {}, {9, 9, 9, 9, 9}, 4.0f, 4.0f, -9.0f, 0},
    // cl 1, rc 3: (2 + 0.5*(9 - 1)) * 0.25 = 1.5.
    {"ulam", 19, {.ks = 0.5f}, {1, 2, 5}, 0.0f, 1.5f, 3.125f, 0},
    // 9.5 + 3.75*0.5 - 0.25*0.25 = 11.3125 is clamped, not wrapped.
    {"ulam_clamped", 19, {.ks = 0.5f}, {9, 9.5f, 9}, 4.0f, 3.75f, 10.0f, 0},
    // (0.5 + 2 + 2.5) / 2 + 0.5*2 = 3.5; velocity (3.5 - 2) / 0.5.
    {"heat", 14, {.accel = 0.5f, .heat = 2.0f}, {1, 2, 5}, 0.0f, 3.0f, 3.5f, 0},
    // 9 + 3 = 12: the velocity 6 comes from the unwrapped value and exceeds
    // the velocity range unbounded; the intensity wraps to -8.
    {"heat_wrapped", 14, {.accel = 0.5f, .heat = 6.0f}, {9, 9, 9}, 0.0f, 6.0f, -8.0f, 0},
    // D = 2 cos 0; (2 - 0.5*1 - 0.25*2) * 0.5/2 = 0.25. The neighbours are
    // huge: the rule must not read them.
    {"osc",
     15,
     {.kf = 0.5f, .ks = 0.25f, .kd = 2.0f, .mass = 2.0f},
     {1000, 2, -1000},
     1.0f,
     1.25f,
     2.625f,
     0},
    {"osc_at_rest_undriven",
     15,
     {.kf = 0.5f, .ks = 0.25f, .w = 2.0f, .time = 1.0f},
     {0, 0, 0},
     0.0f,
     0.0f,
     0.0f,
     0},
    // At rest with a driver at time 0: kd*dt/m = 3*0.5/0.5 = 3.
    {"osc_driven_from_rest",
     15,
     {.kd = 3.0f, .mass = 0.5f, .w = 5.0f},
     {0, 0, 0},
     0.0f,
     3.0f,
     1.5f,
     0},
    {"osc_driven_clamped", 15, {.kd = 30.0f, .mass = 0.5f}, {0, 0, 0}, 0.0f, 4.0f, 2.0f, 0},
    // cos(w t) = cos(pi/3) = 1/2: D = 1, v = 0 + 1 * 0.5.
    {"osc_phase",
     15,
     {.kd = 2.0f, .w = 1.0f, .time = 1.04719755f},
     {0, 0, 0},
     0.0f,
     0.5f,
     0.25f,
     1e-6f},
    {"osc_intensity_clamped", 15, {}, {0, 9.5f, 0}, 4.0f, 4.0f, 10.0f, 0},
    // ((2 - 0.5 - 0.5)*0.5 + 2*0.25) * (1/2) = 0.5.
    {"osc_wave",
     16,
     {.kf = 0.5f, .ks = 0.25f, .kd = 2.0f, .mass = 2.0f},
     {1, 2, 5},
     1.0f,
     1.5f,
     2.875f,
     0},
    // Target factors fm 2, sm 0.5, dm 0.5, qm 2 (the source cell's are 1):
    // -(1)*1 - (0.125)*2 + cos(0)*(1) = -0.25, times dt/m = 0.25.
    {"diverse",
     17,
     {.kf = 0.5f, .ks = 0.25f, .kd = 2.0f, .mass = 2.0f},
     {0, 2, 0},
     1.0f,
     0.9375f,
     2.46875f,
     0},
    // qm*w*t = 2 * 0.5 * pi/3: the cell's frequency factor scales the phase.
    {"diverse_phase",
     17,
     {.kd = 4.0f, .w = 0.5f, .time = 1.04719755f},
     {0, 0, 0},
     0.0f,
     0.5f,
     0.25f,
     1e-6f},
    // (-0.25*0.5 + 2*0.25) * (1/2) = 0.1875.
    {"diverse_wave",
     18,
     {.kf = 0.5f, .ks = 0.25f, .kd = 2.0f, .mass = 2.0f},
     {1, 2, 5},
     1.0f,
     1.1875f,
     2.640625f,
     0},
};

class CellRuleTest : public AnalogTest, public ::testing::WithParamInterface<CellCase> {};

TEST_P(CellRuleTest, ComputesTheHandComputedCell) {
  const CellCase& cc = GetParam();
  CA& ca = Prepare(cc.type, 16);
  Apply(ca, cc.k);
  Wavecell* s = testing::CAPeer::WaveSourceRow(ca);
  Wavecell* t = testing::CAPeer::WaveTargetRow(ca);
  for (int i = 0; i < 5; ++i) {
    s[i].intensity = cc.u[i];
    s[i].velocity = 0.0f;
    t[i].intensity = t[i].velocity = 0.0f;
    SetFactors(s[i], 1, 1, 1, 1);
    SetFactors(t[i], 2, 0.5f, 0.5f, 2);
  }
  const int c = cc.type == kWaveEquation2 ? 2 : 1;
  s[c].velocity = cc.v;
  if (cc.type == kWaveEquation2) {
    (ca.*testing::CAPeer::UpdateCell2(ca))(0, 1, 2, 3, 4);
  } else {
    (ca.*testing::CAPeer::UpdateCell(ca))(0, 1, 2);
  }
  if (cc.tolerance == 0) {
    EXPECT_EQ(t[c].velocity, cc.velocity);
    EXPECT_EQ(t[c].intensity, cc.intensity);
  } else {
    EXPECT_NEAR(t[c].velocity, cc.velocity, cc.tolerance);
    EXPECT_NEAR(t[c].intensity, cc.intensity, cc.tolerance);
  }
  // Only T[c] is written, and the source row is read only.
  for (int i = 0; i < 5; ++i) {
    if (i != c) {
      EXPECT_EQ(t[i].intensity, 0.0f) << "cell " << i;
    }
    EXPECT_EQ(s[i].intensity, cc.u[i]) << "cell " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Rules, CellRuleTest, ::testing::ValuesIn(kCellCases),
                         [](const ::testing::TestParamInfo<CellCase>& p) {
                           return std::string(p.param.name);
                         });

// The increment is stored as an f32 before use: L = 3 and A = float(1/3)
// give 1.0000000298 in double, 1 as f32, so the intensity -1 + H * dtutt is
// exactly 0 (unrounded it would be 2.98e-8).
TEST_F(AnalogTest, VelocityIncrementIsRoundedToF32BeforeUse) {
  CA& ca = Prepare(kWaveEquation, 16);
  Coeffs k;
  k.accel = static_cast<float>(1.0 / 3.0);
  k.half = 1.0f;
  k.dt = 0.0f;
  Apply(ca, k);
  testing::CAPeer::WaveSourceRow(ca)[0].intensity = 1.0f;
  testing::CAPeer::WaveSourceRow(ca)[1].intensity = -1.0f;
  ca.WaveVelInt1(0, 1, 2);
  EXPECT_EQ(testing::CAPeer::WaveTargetRow(ca)[1].velocity, 1.0f);
  EXPECT_EQ(testing::CAPeer::WaveTargetRow(ca)[1].intensity, 0.0f);
}

// --- the periodic wrap ---------------------------------------------------

struct WrapCase {
  float x, lo, hi, expected;
};

TEST(RealWrapTest, BringsValuesBackAsTheLoopDoes) {
  const WrapCase cases[] = {
      {12, -10, 10, -8},
      {-12, -10, 10, 8},
      {25, -10, 10, -5},  // first 15, then -5
      {-25, -10, 10, 5},
      {10, -10, 10, 10},  // the ends stay: the comparisons are strict
      {-10, -10, 10, -10},
      {0, -10, 10, 0},
      {20, -10, 10, 0},         // exactly 2M: no loop step, then M - M
      {45, -10, 10, -5},        // three steps: 35, 25, 15
      {1000.5f, -1, 1, -0.5f},  // 999 steps: past the exact ones, same end
      {-1000.5f, -1, 1, 0.5f},
      // 1e30f is 1000000015047466219876688855040 exactly, which is 1 mod 7,
      // and 1e30f - 7 rounds back to 1e30f, so the f32 loop would never end.
      // In exact terms it ends at 14 + (1 - 7) = 8, then -7 + 1.
      {1e30f, -7, 7, -6},
      {-1e30f, -7, 7, 6},
  };
  for (const WrapCase& wc : cases) {
    float x = wc.x;
    CA::RealWrap(x, wc.lo, wc.hi);
    EXPECT_EQ(x, wc.expected) << wc.x << " in " << wc.lo << " .. " << wc.hi;
  }
}

// Values no stepping brings back end at 0 instead of looping for ever; NaN
// fails every comparison, as in the loop, and stays NaN.
TEST(RealWrapTest, EndsForEveryInput) {
  const WrapCase cases[] = {
      {kInf, -10, 10, 0},   {-kInf, -10, 10, 0}, {5, -0.0f, 0.0f, 0},  // a range of width 0
      {-5, -0.0f, 0.0f, 0}, {3, 5, -5, 0},  // an inverted range: the steps run away
      {-7, 5, -5, 0},
  };
  for (const WrapCase& wc : cases) {
    float x = wc.x;
    CA::RealWrap(x, wc.lo, wc.hi);
    EXPECT_EQ(x, wc.expected) << wc.x << " in " << wc.lo << " .. " << wc.hi;
  }
  float nan = kNaN;
  CA::RealWrap(nan, -10, 10);
  EXPECT_TRUE(std::isnan(nan));
  for (float x : {1e38f, -1e38f, 3.4e38f, 1e20f}) {
    float y = x;
    CA::RealWrap(y, -10, 10);
    EXPECT_GE(y, -10.0f) << x;
    EXPECT_LE(y, 10.0f) << x;
  }
}

// A heat CA whose divisor nearly vanishes produces a huge intensity; the row
// step must still end and keep every intensity in range.
TEST_F(AnalogTest, HeatRowWithVanishingDivisorEnds) {
  CA& ca = Prepare(kDrivenHeat, 32);
  Coeffs k;
  k.accel = -0.5f + 1e-7f;  // 2A + 1 is about 2e-7
  k.max_i = 10.0f;
  Apply(ca, k);
  for (int i = 0; i < 32; ++i)
    testing::CAPeer::WaveSourceRow(ca)[i].intensity = static_cast<float>(i % 7) - 3.0f;
  Step(ca);
  for (const Wavecell& cell : Row(ca, 32)) {
    EXPECT_GE(cell.intensity, -10.0f);
    EXPECT_LE(cell.intensity, 10.0f);
  }
}

// --- the row ---------------------------------------------------------------

TEST_F(AnalogTest, WaveAtRestStaysAtRest) {
  CA& ca = Prepare(kWaveEquation, 50);
  uint8_t* bytes = testing::CAPeer::TargetRow(ca);
  Step(ca);
  for (int i = 0; i < 50; ++i) ASSERT_EQ(bytes[i], 127) << i;
  for (const Wavecell& cell : Row(ca, 50)) {
    EXPECT_EQ(cell.intensity, 0.0f);
    EXPECT_EQ(cell.velocity, 0.0f);
  }
}

void RandomRow(CA& ca, int n, float amplitude) {
  for (int i = 0; i < n; ++i) {
    testing::CAPeer::WaveSourceRow(ca)[i].intensity = Randomsignreal(testing::Rng()) * amplitude;
    testing::CAPeer::WaveSourceRow(ca)[i].velocity =
        Randomsignreal(testing::Rng()) * amplitude * 0.1f;
  }
}

struct EndsCase {
  int type;
  std::vector<int> rest;  // the cells held at rest without wrap
};

TEST_F(AnalogTest, OpenEndsAreHeldAtRest) {
  const EndsCase cases[] = {{kWaveEquation, {0, 19}}, {kWaveEquation2, {0, 1, 18, 19}}};
  for (const EndsCase& ec : cases) {
    CA& ca = Prepare(ec.type, 20);
    Apply(ca, Coeffs{});
    RandomRow(ca, 20, 5.0f);
    Step(ca);
    const std::vector<Wavecell> row = Row(ca, 20);
    for (int i = 0; i < 20; ++i) {
      const bool rest = std::find(ec.rest.begin(), ec.rest.end(), i) != ec.rest.end();
      if (rest) {
        EXPECT_EQ(row[i].intensity, 0.0f) << "type " << ec.type << " cell " << i;
        EXPECT_EQ(row[i].velocity, 0.0f) << "type " << ec.type << " cell " << i;
      } else {
        EXPECT_NE(row[i].intensity, 0.0f) << "type " << ec.type << " cell " << i;
      }
    }
  }
}

// On a ring every cell is interior: rotating the source row rotates the new
// row, so the end cells must be computed with the neighbours across the seam.
class RingTest : public AnalogTest, public ::testing::WithParamInterface<int> {};

TEST_P(RingTest, RotatedRowGivesRotatedResult) {
  const int type = GetParam();
  constexpr int n = 11;
  constexpr int shift = 3;
  Coeffs k;
  k.kf = 0.25f;
  k.ks = 0.5f;
  k.kd = 1.0f;
  k.mass = 2.0f;
  k.w = 0.7f;
  k.time = 0.3f;
  k.heat = 0.125f;
  k.accel = type == kDrivenHeat ? 0.5f : 0.125f;
  k.max_i = 20.0f;
  k.max_v = 30.0f;

  CA& ca = Prepare(type, n);
  UniformFactors(ca, 1.5f, 0.75f, 2.0f, 1.25f);
  testing::CAPeer::Wrapflag(ca) = 1;
  rseed(testing::Rng(), 77);
  std::vector<Wavecell> source(n);
  for (auto& cell : source) {
    cell.intensity = Randomsignreal(testing::Rng()) * 8.0f;
    cell.velocity = Randomsignreal(testing::Rng()) * 2.0f;
  }
  std::vector<std::vector<Wavecell>> results;
  for (int rot : {0, shift}) {
    ca.Zeroseed();
    Apply(ca, k);
    for (int i = 0; i < n; ++i) {
      testing::CAPeer::WaveSourceRow(ca)[(i + rot) % n].intensity = source[i].intensity;
      testing::CAPeer::WaveSourceRow(ca)[(i + rot) % n].velocity = source[i].velocity;
    }
    Step(ca);
    results.push_back(Row(ca, n));
  }
  for (int i = 0; i < n; ++i) {
    EXPECT_EQ(results[1][(i + shift) % n].intensity, results[0][i].intensity) << "cell " << i;
    EXPECT_EQ(results[1][(i + shift) % n].velocity, results[0][i].velocity) << "cell " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(AnalogTypes, RingTest, ::testing::Range(12, 20));

// A tile narrower than the neighbourhood skips the step: nothing is read or
// written, the rings and time stay, and nothing is drawn.
TEST_F(AnalogTest, NarrowTileSkipsTheStep) {
  struct Narrow {
    int type, n;
  };
  const Narrow cases[] = {{12, 0}, {12, 1}, {12, 2}, {15, 1}, {19, 2},
                          {13, 0}, {13, 1}, {13, 3}, {13, 4}, {13, -5}};
  for (const Narrow& nc : cases) {
    for (int wrap : {0, 1}) {
      CA& ca = Prepare(nc.type, nc.n);
      testing::CAPeer::Wrapflag(ca) = static_cast<uint8_t>(wrap);
      testing::CAPeer::Generatorflag(ca) = 1;
      Apply(ca, Coeffs{});
      RandomRow(ca, 8, 5.0f);
      const std::vector<Wavecell> before = Row(ca, 8);
      const Wavecell* source = testing::CAPeer::WaveSourceRow(ca);
      const uint8_t* target = testing::CAPeer::TargetRow(ca);
      ca.Setentropyflag(1);
      Step(ca);
      EXPECT_EQ(testing::CAPeer::WaveSourceRow(ca), source)
          << nc.type << "/" << nc.n << " wrap " << wrap;
      EXPECT_EQ(testing::CAPeer::TargetRow(ca), target);
      EXPECT_EQ(testing::CAPeer::Time(ca), 0.0f);
      EXPECT_EQ(testing::CAPeer::Cellcount(ca), 0);
      const std::vector<Wavecell> after = Row(ca, 8);
      for (int i = 0; i < 8; ++i) EXPECT_EQ(after[i].intensity, before[i].intensity);
    }
  }
}

// --- the tail --------------------------------------------------------------

// An oscillator row without forces keeps its intensities, so the display
// bytes are known in advance.
CA& StillRow(CA& ca, const std::vector<float>& u) {
  Coeffs k;
  k.max_i = 100.0f;
  Apply(ca, k);
  for (size_t i = 0; i < u.size(); ++i) testing::CAPeer::WaveSourceRow(ca)[i].intensity = u[i];
  return ca;
}

TEST_F(AnalogTest, ShowmodeThinsOnlyTheDisplayBytes) {
  // Intensities -80, -40, 0, 40, 80, 100 give bytes 25, 76, 127, 178, 229, 255.
  const std::vector<float> u = {-80, -40, 0, 40, 80, 100};
  const uint8_t b[] = {25, 76, 127, 178, 229, 255};
  struct ModeCase {
    int mode, n;
    std::vector<int> shows;  // for each cell, whose byte it shows
  };
  const ModeCase cases[] = {
      {0, 5, {0, 1, 2, 3, 4}},    {1, 5, {1, 1, 3, 3, 3}},    {2, 5, {0, 0, 2, 2, 4}},
      {1, 6, {1, 1, 3, 3, 5, 5}}, {2, 6, {0, 0, 2, 2, 4, 4}}, {7, 5, {0, 1, 2, 3, 4}},
  };
  for (const ModeCase& mc : cases) {
    CA& ca = StillRow(Prepare(kOscillators, mc.n), u);
    testing::CAPeer::Wrapflag(ca) = 1;
    testing::CAPeer::Showmode(ca) = static_cast<int16_t>(mc.mode);
    uint8_t* bytes = testing::CAPeer::TargetRow(ca);
    Step(ca);
    for (int i = 0; i < mc.n; ++i) {
      EXPECT_EQ(bytes[i], b[mc.shows[i]]) << "mode " << mc.mode << " n " << mc.n << " cell " << i;
    }
    const std::vector<Wavecell> row = Row(ca, mc.n);
    for (int i = 0; i < mc.n; ++i) EXPECT_EQ(row[i].intensity, u[i]);
  }
}

TEST_F(AnalogTest, ShowvelocityDisplaysTheVelocity) {
  CA& ca = StillRow(Prepare(kOscillators, 3), {10, 20, 30});
  testing::CAPeer::Wrapflag(ca) = 1;
  ca.max_velocity = 50.0f;
  testing::CAPeer::WaveSourceRow(ca)[0].velocity = -50.0f;
  testing::CAPeer::WaveSourceRow(ca)[1].velocity = 0.0f;
  testing::CAPeer::WaveSourceRow(ca)[2].velocity = 25.0f;
  pop.pop->Setshowvelocity(1);
  uint8_t* bytes = testing::CAPeer::TargetRow(ca);
  Step(ca);
  EXPECT_EQ(bytes[0], 0);
  EXPECT_EQ(bytes[1], 127);
  EXPECT_EQ(bytes[2], 191);
}

TEST_F(AnalogTest, CountingAddsOneRowOfDisplayBytes) {
  const std::vector<float> u = {-80, -40, 0, 40, 40, 40, 0};
  for (int flag : {0, 1}) {
    CA& ca = StillRow(Prepare(kOscillators, 7), u);
    testing::CAPeer::Wrapflag(ca) = 1;
    testing::CAPeer::Showmode(ca) = 1;  // counted before thinning
    ca.Setentropyflag(flag);
    testing::CAPeer::Cellcount(ca) = 5;
    Step(ca);
    EXPECT_EQ(testing::CAPeer::Cellcount(ca), flag ? 12 : 5);
    EXPECT_EQ(testing::CAPeer::Freqlookup(ca)[25], flag ? 1u : 0u);
    EXPECT_EQ(testing::CAPeer::Freqlookup(ca)[76], flag ? 1u : 0u);
    EXPECT_EQ(testing::CAPeer::Freqlookup(ca)[127], flag ? 2u : 0u);
    EXPECT_EQ(testing::CAPeer::Freqlookup(ca)[178], flag ? 3u : 0u);
  }
}

// Rows of a tiled population count their bytes straight into freqlookup,
// long rows through four tables; the plain count uses the four tables at
// every width. Both give the same counts, on rows of mixed bytes and on rows
// whose neighbouring cells share their byte (where one increment waits for
// the last), on either side of the width where the count changes form.
TEST_F(AnalogTest, CountsOfEveryWidthEqualThePlainCount) {
  struct CountCase {
    int n;
    float amplitude;  // 0: every cell at rest, all bytes 127
  };
  for (const CountCase& cc :
       {CountCase{97, 70.0f}, CountCase{255, 70.0f}, CountCase{256, 70.0f}, CountCase{3001, 70.0f},
        CountCase{100, 0.0f}, CountCase{2000, 0.0f}}) {
    SCOPED_TRACE(::testing::Message() << cc.n << " cells, amplitude " << cc.amplitude);
    CA& ca = Prepare(kWaveEquation, cc.n);
    testing::CAPeer::Wrapflag(ca) = 1;
    ca.max_intensity = 60.0f;
    rseed(testing::Rng(), 77);
    RandomRow(ca, cc.n, cc.amplitude);
    const std::vector<Wavecell> start = Row(ca, cc.n);
    const uint8_t source = testing::CAPeer::Wavesourceindex(ca);
    const uint8_t target = testing::CAPeer::Wavetargetindex(ca);
    const float time = testing::CAPeer::Time(ca);
    std::vector<uint32_t> counts[2];
    for (bool plain : {false, true}) {
      std::copy(start.begin(), start.end(), testing::CAPeer::Waverowbuffer(ca)[source].get());
      testing::CAPeer::Wavesourceindex(ca) = source;
      testing::CAPeer::Wavetargetindex(ca) = target;
      testing::CAPeer::WaveSourceRow(ca) = testing::CAPeer::Waverowbuffer(ca)[source].get();
      testing::CAPeer::WaveTargetRow(ca) = testing::CAPeer::Waverowbuffer(ca)[target].get();
      testing::CAPeer::Time(ca) = time;
      ca.Setentropyflag(1);
      ca_step_without_packing = plain;
      for (int step = 0; step < 3; ++step) Step(ca);
      ca_step_without_packing = false;
      const uint32_t* freq = testing::CAPeer::Freqlookup(ca).get();
      counts[plain].assign(freq, freq + 256);
    }
    EXPECT_EQ(counts[0], counts[1]);
    uint64_t total = 0;
    for (uint32_t c : counts[0]) total += c;
    EXPECT_EQ(total, 3u * static_cast<uint64_t>(cc.n));
  }
}

TEST_F(AnalogTest, TimeAdvancesAndWrapsOnce) {
  struct TimeCase {
    float start, dt, expected;
  };
  const TimeCase cases[] = {
      {0.0f, 1.0f, 1.0f},
      {6.0f, 0.25f, 6.25f},
      {6.0f, 0.5f, static_cast<float>(6.5 - 6.283185306)},
      {0.0f, 7.0f, static_cast<float>(7.0 - 6.283185306)},
      {0.0f, 13.0f, static_cast<float>(13.0 - 6.283185306)},  // once only
      {0.0f, -1.0f, -1.0f},                                   // no lower wrap
      {-20.0f, -1.0f, -21.0f},
  };
  for (const TimeCase& tc : cases) {
    CA& ca = Prepare(kWaveEquation, 10);
    ca.Set_time_step(tc.dt);
    testing::CAPeer::Time(ca) = tc.start;
    Step(ca);
    EXPECT_EQ(testing::CAPeer::Time(ca), tc.expected) << tc.start << " + " << tc.dt;
  }
}

TEST_F(AnalogTest, WaveRowsSwapEveryStep) {
  CA& ca = Prepare(kWaveEquation, 10);
  Wavecell* first = testing::CAPeer::Waverowbuffer(ca)[0].get();
  Wavecell* second = testing::CAPeer::Waverowbuffer(ca)[1].get();
  Step(ca);
  EXPECT_EQ(testing::CAPeer::WaveSourceRow(ca), second);
  EXPECT_EQ(testing::CAPeer::WaveTargetRow(ca), first);
  EXPECT_EQ(testing::CAPeer::Wavesourceindex(ca), 1);
  EXPECT_EQ(testing::CAPeer::Wavetargetindex(ca), 0);
  Step(ca);
  EXPECT_EQ(testing::CAPeer::WaveSourceRow(ca), first);
  EXPECT_EQ(testing::CAPeer::Wavesourceindex(ca), 0);
}

TEST_F(AnalogTest, DrivenHeatFromZero) {
  CA& ca = Prepare(kDrivenHeat, 40);
  testing::CAPeer::Wrapflag(ca) = 1;
  ca.Set_time_step(0.1);
  ca.Set_space_step(0.5);
  ca.heat_inc = 0.5f;
  ca.max_intensity = 100.0f;
  Step(ca);
  const float expected = static_cast<float>(static_cast<double>(ca.time_step) * 0.5);
  for (const Wavecell& cell : Row(ca, 40)) {
    EXPECT_EQ(cell.intensity, expected);
    EXPECT_NEAR(cell.velocity, 0.5f, 1e-6f);
  }
}

// The generator overrides cell 1 after the rule, even where the open ends
// are held at rest.
TEST_F(AnalogTest, GeneratorDrivesCellOneOfTheNewRow) {
  for (int type : {kWaveEquation, kWaveEquation2}) {
    CA& ca = Prepare(type, 20);
    ca.max_intensity = 80.0f;
    ca.Set_time_step(0.5);
    testing::CAPeer::Generatorflag(ca) = 1;
    for (int step = 0; step < 5; ++step) {
      const float phase = testing::CAPeer::GeneratorPtr(ca)->time;
      Step(ca);
      const Wavecell& cell = testing::CAPeer::WaveSourceRow(ca)[1];
      EXPECT_FLOAT_EQ(cell.intensity, 10.0f * std::sin(phase)) << "type " << type;
      EXPECT_EQ(cell.velocity, 0.0f);
    }
  }
}

// The display bytes made inside the row step are DisplayByte's for every
// value, even those beyond the 32-bit range, infinite or NaN: a heat CA's
// velocity is unbounded, and with a vanishing time step it is all of these.
TEST_F(AnalogTest, DisplayBytesOfExtremeVelocities) {
  for (float dt : {1e-35f, 0.0f, -1e-30f}) {
    CA& ca = Prepare(kDrivenHeat, 300);
    Coeffs k;
    k.dt = dt;
    k.accel = 0.5f;
    k.max_v = 7.0f;
    k.max_i = 50.0f;
    Apply(ca, k);
    testing::CAPeer::Wrapflag(ca) = 1;
    pop.pop->Setshowvelocity(1);
    rseed(testing::Rng(), 99);
    RandomRow(ca, 300, 40.0f);
    for (int i = 0; i < 300; i += 7) testing::CAPeer::WaveSourceRow(ca)[i].intensity = 0.0f;
    uint8_t* bytes = testing::CAPeer::TargetRow(ca);
    Step(ca);
    for (int i = 0; i < 300; ++i) {
      ASSERT_EQ(bytes[i], DisplayByte(testing::CAPeer::WaveSourceRow(ca)[i].velocity, 7.0f))
          << dt << " cell " << i;
    }
  }
}

// The driven rules' cosine against the C library's, in units of the last
// place, over the quadrants, far phases, and past the reduced range.
TEST(WaveCosTest, AgreesWithTheLibraryCosine) {
  std::vector<double> xs = {0.0,
                            -0.0,
                            1e-300,
                            0.5,
                            0.7853981633974483,
                            1.0471975511965976,
                            1.5707963267948966,
                            3.141592653589793,
                            4.71238898038469,
                            6.283185307179586,
                            -2.0,
                            100.0,
                            -12345.678,
                            99999.5,
                            4.99e5,
                            -4.99e5,
                            5.0e5,
                            1e6,
                            -3e8,
                            1e300};
  rseed(testing::Rng(), 5);
  for (int i = 0; i < 2000; ++i)
    xs.push_back(Randomsignreal(testing::Rng()) * 4.9e5 * Randomreal(testing::Rng()));
  for (double x : xs) {
    const double ours = wave::Cos(x);
    const double lib = std::cos(x);
    const double ulp = std::nextafter(std::fabs(lib), 2.0) - std::fabs(lib);
    EXPECT_LE(std::fabs(ours - lib), 4.0 * ulp) << x;
    if (std::fabs(x) >= wave::kCosReduced) {
      EXPECT_EQ(ours, lib) << x;
    }
  }
  EXPECT_EQ(wave::Cos(0.0), 1.0);
  EXPECT_TRUE(std::isnan(wave::Cos(std::numeric_limits<double>::quiet_NaN())));
  EXPECT_TRUE(std::isnan(wave::Cos(std::numeric_limits<double>::infinity())));
}

// --- the per-rule row functions --------------------------------------------

struct EquivalenceCase {
  int type;
  int wrap;
  int generator;
  int n;            // more than one block of the row loop from 257 on
  float amplitude;  // beyond twice the range of 60 some cells need RealWrap's loop
  float time;       // phases beyond the reduced cosine's reach: some at -3e5, all at -4e8
  int showvelocity;
};

class EquivalenceTest : public AnalogTest, public ::testing::WithParamInterface<EquivalenceCase> {};

// The installed row function and the plain one that calls the rule through
// the record's pointer per cell give bit-identical rows, bytes and time, and
// every byte is DisplayByte of its cell.
TEST_P(EquivalenceTest, InlinedRowEqualsPlainRow) {
  const EquivalenceCase& ec = GetParam();
  const int n = ec.n;
  CA& ca = Prepare(ec.type, n);
  pop.pop->Setshowvelocity(static_cast<int16_t>(ec.showvelocity));
  testing::CAPeer::Wrapflag(ca) = static_cast<uint8_t>(ec.wrap);
  testing::CAPeer::Generatorflag(ca) = static_cast<uint8_t>(ec.generator);
  ca.Setentropyflag(1);
  rseed(testing::Rng(), 4242);
  ca.Set_time_step(0.37);
  ca.Set_space_step(0.8);
  ca.max_intensity = 60.0f;
  ca.max_velocity = 9.0f;
  ca.driver_multiplier = 7.0f;
  ca.friction_multiplier = 0.3f;
  ca.spring_multiplier = 0.9f;
  ca.mass = 1.7f;
  ca.Set_driver_freq(13.0);
  testing::CAPeer::Time(ca) = ec.time;
  RandomRow(ca, n, ec.amplitude);

  struct Snapshot {
    std::vector<Wavecell> rows[2];
    uint8_t src, tgt;
    float time;
    Generator gen{nullptr};
  };
  auto take = [&] {
    Snapshot s;
    for (int r = 0; r < 2; ++r)
      s.rows[r].assign(testing::CAPeer::Waverowbuffer(ca)[r].get(),
                       testing::CAPeer::Waverowbuffer(ca)[r].get() + W);
    s.src = testing::CAPeer::Wavesourceindex(ca);
    s.tgt = testing::CAPeer::Wavetargetindex(ca);
    s.time = testing::CAPeer::Time(ca);
    s.gen = *testing::CAPeer::GeneratorPtr(ca);
    return s;
  };
  auto restore = [&](const Snapshot& s) {
    for (int r = 0; r < 2; ++r)
      std::copy(s.rows[r].begin(), s.rows[r].end(), testing::CAPeer::Waverowbuffer(ca)[r].get());
    testing::CAPeer::Wavesourceindex(ca) = s.src;
    testing::CAPeer::Wavetargetindex(ca) = s.tgt;
    testing::CAPeer::WaveSourceRow(ca) = testing::CAPeer::Waverowbuffer(ca)[s.src].get();
    testing::CAPeer::WaveTargetRow(ca) = testing::CAPeer::Waverowbuffer(ca)[s.tgt].get();
    testing::CAPeer::Time(ca) = s.time;
    *testing::CAPeer::GeneratorPtr(ca) = s.gen;
  };
  auto same = [](const std::vector<Wavecell>& a, const std::vector<Wavecell>& b) {
    for (size_t i = 0; i < a.size(); ++i) {
      if (std::memcmp(&a[i].intensity, &b[i].intensity, sizeof(float)) != 0 ||
          std::memcmp(&a[i].velocity, &b[i].velocity, sizeof(float)) != 0) {
        return false;
      }
    }
    return true;
  };
  const CA::UpdateFn installed = testing::CAPeer::UpdateFunction(ca);
  const CA::UpdateFn plain = ec.type == kWaveEquation2 ? &CA::WaveUpdate2 : &CA::WaveUpdate;
  ASSERT_NE(installed, plain);

  // The installed function twice, on the AVX2 blocks where the processor
  // has them and on the plain blocks, each held against the plain row.
  const Snapshot start = take();
  constexpr int kForms = 3;
  std::vector<std::vector<uint8_t>> bytes[kForms];
  Snapshot end[kForms];
  int32_t counted[kForms] = {};
  const CA::UpdateFn fns[kForms] = {installed, installed, plain};
  for (int f = 0; f < kForms; ++f) {
    restore(start);
    ca.Setentropyflag(1);
    ca_step_without_avx2 = f == 1;
    for (int step = 0; step < 6; ++step) {
      uint8_t* row = testing::CAPeer::TargetRow(ca);
      const CA::UpdateFn fn = fns[f];  // GCC 12's bounds sanitizer misreads (obj.*array[i])()
      (ca.*fn)(pop.wbm.Window());
      bytes[f].emplace_back(row, row + n);
      for (int i = 0; i < n; ++i) {
        const Wavecell& cell = testing::CAPeer::WaveSourceRow(ca)[i];
        const uint8_t expected = ec.showvelocity ? DisplayByte(cell.velocity, ca.max_velocity)
                                                 : DisplayByte(cell.intensity, ca.max_intensity);
        ASSERT_EQ(row[i], expected) << "form " << f << " step " << step << " cell " << i;
      }
    }
    ca_step_without_avx2 = false;
    end[f] = take();
    counted[f] = testing::CAPeer::Cellcount(ca);
  }
  for (int f = 0; f + 1 < kForms; ++f) {
    SCOPED_TRACE(f == 0 ? "as installed" : "plain blocks");
    EXPECT_TRUE(same(end[f].rows[0], end[2].rows[0]));
    EXPECT_TRUE(same(end[f].rows[1], end[2].rows[1]));
    EXPECT_EQ(bytes[f], bytes[2]);
    EXPECT_EQ(end[f].time, end[2].time);
    EXPECT_EQ(counted[f], counted[2]);
    EXPECT_EQ(end[f].gen.time, end[2].gen.time);
  }
}

std::vector<EquivalenceCase> AllEquivalenceCases() {
  std::vector<EquivalenceCase> cases;
  for (int type = 12; type <= 19; ++type) {
    cases.push_back({type, 0, 0, 97, 70.0f, 0.0f, 0});
    cases.push_back({type, 1, 1, 600, 70.0f, 0.0f, 1});
    cases.push_back({type, 1, 0, 300, 500.0f, 0.0f, 0});
    if (type >= kOscillators && type <= kDiverseWaveOsc) {
      cases.push_back({type, 0, 1, 400, 70.0f, -3.0e5f, 0});
      cases.push_back({type, 1, 0, 300, 70.0f, -4.0e8f, 0});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(AnalogTypes, EquivalenceTest, ::testing::ValuesIn(AllEquivalenceCases()),
                         [](const ::testing::TestParamInfo<EquivalenceCase>& p) {
                           return "type" + std::to_string(p.param.type) +
                                  (p.param.wrap ? "_ring" : "_open") + std::to_string(p.index);
                         });

}  // namespace
}  // namespace tivra
