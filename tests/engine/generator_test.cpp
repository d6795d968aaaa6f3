// The generator cell (its phase, its effect on digital and analog rows, its
// restart) and the wave cells' random factors.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/ca.h"
#include "engine/random.h"
#include "tests/engine/population_fixture.h"
#include "tests/support/ca_peer.h"
#include "tests/support/test_random.h"

namespace tivra {
namespace {

using testing::PopulationFixture;

class GeneratorTest : public ::testing::Test {
 protected:
  void Step(CA& c) { c.Update(pop_.wbm.Window()); }

  PopulationFixture pop_;
  CA& ca = pop_.ca(0);
  Generator& gen = *testing::CAPeer::GeneratorPtr(ca);
};

TEST_F(GeneratorTest, FreshOrSeededGeneratorStartsAtPhaseZero) {
  Generator fresh(&ca);
  EXPECT_EQ(fresh.location, 1);
  EXPECT_EQ(fresh.time, 0.0f);
  EXPECT_EQ(fresh.intensity, 0.0f);

  ca.Set_time_step(0.3);
  ca.max_intensity = 80.0f;
  for (int type : {kWaveEquation, kStandard}) {
    ca.Settype(type);
    gen.time = 2.0f;
    gen.intensity = 0.5f;
    gen.state = 3;
    gen.Seed();
    EXPECT_EQ(gen.time, 0.0f);
    EXPECT_EQ(gen.intensity, 0.0f);
    EXPECT_EQ(gen.state, 0);
    testing::CAPeer::TargetRow(ca)[1] = 5;
    testing::CAPeer::WaveTargetRow(ca)[1].intensity = 7.0f;
    testing::CAPeer::WaveTargetRow(ca)[1].velocity = 7.0f;
    gen.Step();
    EXPECT_EQ(gen.time, ca.time_step) << "type " << type;
    if (type == kStandard) {
      EXPECT_EQ(testing::CAPeer::TargetRow(ca)[1], 0);
    } else {
      EXPECT_EQ(testing::CAPeer::WaveTargetRow(ca)[1].intensity, 0.0f);
      EXPECT_EQ(testing::CAPeer::WaveTargetRow(ca)[1].velocity, 0.0f);
    }
  }
}

// The phase advances by the CA's time step and wraps at 2 pi exactly once
// per step; a negative step runs it backwards without a lower wrap.
TEST_F(GeneratorTest, PhaseAdvancesAndWrapsOnce) {
  struct PhaseCase {
    float start, dt, expected;
  };
  const PhaseCase cases[] = {
      {0.0f, 0.5f, 0.5f},
      {6.0f, 0.25f, 6.25f},
      {6.0f, 0.5f, static_cast<float>(6.5 - kTwoPi)},
      {0.0f, 13.0f, static_cast<float>(13.0 - kTwoPi)},
      {0.0f, -0.5f, -0.5f},
      {-30.0f, -0.5f, -30.5f},
  };
  for (const PhaseCase& pc : cases) {
    ca.time_step = pc.dt;
    gen.time = pc.start;
    gen.Step();
    EXPECT_EQ(gen.time, pc.expected) << pc.start << " + " << pc.dt;
    EXPECT_EQ(gen.intensity, static_cast<float>(std::sin(static_cast<double>(pc.start))));
  }
}

// A digital CA's driven cell is |sin| scaled to the states and truncated;
// |sin| of exactly 1 would give `states` and is lowered by one.
TEST_F(GeneratorTest, DigitalCellFollowsTheScaledSine) {
  struct DigitalCase {
    int radius, states;
    float time;
    uint8_t expected;
  };
  const float quarter = static_cast<float>(kTwoPi / 4.0);  // sin rounds to 1.0f
  const DigitalCase cases[] = {
      {1, 2, 0.3f, 0},    {1, 4, 0.3f, 1},    {1, 16, 0.3f, 4},   // sin 0.2955
      {1, 2, 1.0f, 1},    {1, 4, 1.0f, 3},    {1, 16, 1.0f, 13},  // sin 0.8415
      {1, 2, 4.0f, 1},    {1, 4, 4.0f, 3},    {1, 16, 4.0f, 12},  // sin -0.7568
      {1, 2, quarter, 1}, {1, 4, quarter, 3}, {1, 16, quarter, 15},
      {2, 2, 0.5f, 0},    {2, 2, 0.53f, 1},  // 0.4794, 0.5055
  };
  for (const DigitalCase& dc : cases) {
    ca.Settype(kStandard);
    ca.Changeradiusandstates(dc.radius, dc.states);
    gen.time = dc.time;
    gen.Step();
    EXPECT_EQ(testing::CAPeer::TargetRow(ca)[1], dc.expected)
        << dc.states << " states at " << dc.time;
    EXPECT_EQ(gen.state, dc.expected);
  }
}

// Through the row step: cell 1 of a 2-state row is 1 exactly while
// |sin(phase)| >= 0.5.
TEST_F(GeneratorTest, DigitalRowCarriesTheGeneratorCell) {
  ca.Settype(kStandard);
  ca.Changeradiusandstates(1, 2);
  std::fill_n(testing::CAPeer::Lookup(ca).get(), testing::CAPeer::Nabeoptions(ca), uint8_t{0});
  ca.Set_time_step(0.4);
  ca.Setgeneratorflag(1);
  for (int step = 0; step < 40; ++step) {
    const float phase = gen.time;
    uint8_t* row = testing::CAPeer::TargetRow(ca);
    Step(ca);
    const float sine = static_cast<float>(std::sin(static_cast<double>(phase)));
    EXPECT_EQ(row[1], std::fabs(sine) >= 0.5f ? 1 : 0) << "step " << step;
    EXPECT_EQ(row[0], 0);
    EXPECT_EQ(row[2], 0);
  }
}

// An analog CA's driven cell swings within +-max_intensity/8 at rest velocity.
TEST_F(GeneratorTest, AnalogCellSwingsWithinAnEighthOfTheRange) {
  ca.Settype(kWaveEquation);
  ca.max_intensity = 80.0f;
  testing::CAPeer::WaveTargetRow(ca)[0].intensity = 3.0f;
  testing::CAPeer::WaveTargetRow(ca)[2].intensity = 4.0f;
  for (float phase : {0.0f, 0.5f, 1.5707964f, 3.0f, 4.712389f, 6.0f}) {
    gen.time = phase;
    testing::CAPeer::WaveTargetRow(ca)[1].velocity = 9.0f;
    gen.Step();
    EXPECT_FLOAT_EQ(testing::CAPeer::WaveTargetRow(ca)[1].intensity, 10.0f * std::sin(phase));
    EXPECT_LE(std::fabs(testing::CAPeer::WaveTargetRow(ca)[1].intensity), 10.0f);
    EXPECT_EQ(testing::CAPeer::WaveTargetRow(ca)[1].velocity, 0.0f);
  }
  EXPECT_EQ(testing::CAPeer::WaveTargetRow(ca)[0].intensity, 3.0f);
  EXPECT_EQ(testing::CAPeer::WaveTargetRow(ca)[2].intensity, 4.0f);
}

// Switching the generator on zeroes the CA and restarts the phase; switching
// it off leaves cells and phase where they are.
TEST_F(GeneratorTest, SwitchingOnRestartsFromTheZeroSeed) {
  ca.Settype(kWaveEquation);
  ca.Set_time_step(0.5);
  ca.Setgeneratorflag(1);
  for (int i = 0; i < 3; ++i) Step(ca);
  testing::CAPeer::WaveSourceRow(ca)[7].intensity = 5.0f;
  ca.Setgeneratorflag(0);
  EXPECT_EQ(testing::CAPeer::Generatorflag(ca), 0);
  EXPECT_EQ(gen.time, 1.5f);
  EXPECT_EQ(testing::CAPeer::WaveSourceRow(ca)[7].intensity, 5.0f);

  ca.Setgeneratorflag(0x101);  // the low byte counts
  EXPECT_EQ(testing::CAPeer::Generatorflag(ca), 1);
  EXPECT_EQ(gen.time, 0.0f);
  for (int i = 0; i < W; ++i) {
    ASSERT_EQ(testing::CAPeer::WaveSourceRow(ca)[i].intensity, 0.0f) << i;
    ASSERT_EQ(testing::CAPeer::WaveSourceRow(ca)[i].velocity, 0.0f) << i;
  }
}

TEST(WavecellTest, FactorsLieStrictlyBetweenATenthAndTen) {
  rseed(testing::Rng(), 1234);
  int above = 0, below = 0;
  for (int i = 0; i < 4000; ++i) {
    const Wavecell cell(testing::Rng());
    EXPECT_EQ(cell.intensity, 0.0f);
    EXPECT_EQ(cell.velocity, 0.0f);
    for (float f : {cell.friction_multiplier, cell.spring_multiplier, cell.driver_multiplier,
                    cell.frequency_multiplier}) {
      ASSERT_GT(f, 0.1f);
      ASSERT_LT(f, 10.0f);
      above += f > 1.0f;
      below += f < 1.0f;
    }
  }
  EXPECT_GT(above, 4000);
  EXPECT_GT(below, 4000);
}

// Each factor is one Random(testing::Rng(), 2) followed by one Randomreal, in field order.
TEST(WavecellTest, DrawsEightNumbersInFieldOrder) {
  for (uint16_t seed : {1, 1946, 40000}) {
    rseed(testing::Rng(), seed);
    const Wavecell cell(testing::Rng());
    EXPECT_EQ(testing::Rng().StepCount(), 8);
    rseed(testing::Rng(), seed);
    float expected[4];
    for (float& f : expected) {
      const bool above = Random(testing::Rng(), 2) != 0;
      const double spread = 9.0 * static_cast<double>(Randomreal(testing::Rng())) + 1.0;
      f = static_cast<float>(above ? spread : 1.0 / spread);
    }
    EXPECT_EQ(cell.friction_multiplier, expected[0]);
    EXPECT_EQ(cell.spring_multiplier, expected[1]);
    EXPECT_EQ(cell.driver_multiplier, expected[2]);
    EXPECT_EQ(cell.frequency_multiplier, expected[3]);
  }
}

}  // namespace
}  // namespace tivra
