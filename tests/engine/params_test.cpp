// The physical parameters: the derived quantities, the step operations of the
// "+" / "-" buttons, the setters, and the fitness settings.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "engine/ca.h"
#include "tests/engine/population_fixture.h"
#include "tests/support/ca_peer.h"

namespace tivra {
namespace {

using testing::PopulationFixture;

// The tests change the physical parameters of one CA and check both the value that results and the
// quantities derived from it. Two tables pair an operation with the field it acts on, as pointers
// to members, so that one loop can run many operations: it prepares the CA, calls the operation
// and compares the field. ExpectDerivedFresh then recomputes the derived fields and requires that
// nothing moves, which shows that the operation had already brought them up to date. The rows of a
// loop share the same CA, so each row must first set whatever it depends on.
class ParamsTest : public ::testing::Test {
 protected:
  PopulationFixture pop;
  // This refers to a CA owned by pop. Members are initialised in the order they are declared, so
  // pop has to stay above it.
  CA& ca = pop.ca(0);

  // The derived fields must be what a fresh recomputation gives.
  void ExpectDerivedFresh(const std::string& what) {
    // The old values are copied out first because the recomputation overwrites them in place. If
    // an operation changed time_step without recomputing, the half step saved here would be the
    // stale one and differ below.
    const float half = testing::CAPeer::HalfTimeStep(ca),
                accel = testing::CAPeer::AccelerationMultiplier(ca);
    // The space step is saved too, since for most types it is itself derived from the time step.
    const float ff = testing::CAPeer::FrequencyFactor(ca), dx = ca.space_step;
    ca.Adjust_acceleration_multiplier();
    EXPECT_EQ(testing::CAPeer::HalfTimeStep(ca), half) << what;
    // The comparison is exact: the same formula on unchanged inputs has to give the same float
    // again.
    EXPECT_EQ(testing::CAPeer::AccelerationMultiplier(ca), accel) << what;
    EXPECT_EQ(testing::CAPeer::FrequencyFactor(ca), ff) << what;
    EXPECT_EQ(ca.space_step, dx) << what;
  }
};

struct AdjustCase {
  int type;
  // These are the inputs, written straight into the CA; the line below holds what one
  // recomputation must make of them.
  float dt, dx, freq;
  float half, dx_after, accel, ff;
};

TEST_F(ParamsTest, AdjustDerivesHalfStepAccelerationAndFrequency) {
  // In the kOscillators row the given space step of 3 is replaced by 2 * 0.25 = 0.5, the
  // acceleration is 0.25 / (0.5 * 0.5) = 1, and the frequency factor is 4 * 2 pi / (0.25 * 200),
  // about 0.503. In the last row the negative time step makes the space step negative as well, but
  // squaring removes that sign, so the acceleration is -0.2 / 0.16 = -1.25.
  const AdjustCase cases[] = {
      // The space step is slaved to twice the time step except for 14 and 19.
      {kWaveEquation, 0.1f, 0.7f, 1.0f, 0.05f, 0.2f, 2.5f, 0.31415927f},
      {kWaveEquation2, 0.1f, 0.7f, 1.0f, 0.05f, 0.2f, 2.5f / 12.0f, 0.31415927f},
      {kOscillators, 0.25f, 3.0f, 4.0f, 0.125f, 0.5f, 1.0f, 0.50265482f},
      {kStandard, 0.25f, 3.0f, 1.0f, 0.125f, 0.5f, 1.0f, 0.12566371f},
      {kDrivenHeat, 0.1f, 0.5f, 2.0f, 0.05f, 0.5f, 0.4f, 0.62831853f},
      {kFermiPastaUlam, 0.5f, 0.25f, 1.0f, 0.25f, 0.25f, 8.0f, 0.062831853f},
      {kWaveEquation, -0.2f, 0.7f, 1.0f, -0.1f, -0.4f, -1.25f, -0.15707963f},
  };
  for (const AdjustCase& ac : cases) {
    // The type goes straight into its field, so that the call to Adjust_acceleration_multiplier is
    // the only operation whose effect is seen.
    testing::CAPeer::TypeCa(ca) = static_cast<uint8_t>(ac.type);
    ca.time_step = ac.dt;
    ca.space_step = ac.dx;
    ca.frequency_multiplier = ac.freq;
    ca.Adjust_acceleration_multiplier();
    const std::string what = "type " + std::to_string(ac.type) + " dt " + std::to_string(ac.dt);
    EXPECT_FLOAT_EQ(testing::CAPeer::HalfTimeStep(ca), ac.half) << what;
    EXPECT_FLOAT_EQ(ca.space_step, ac.dx_after) << what;
    EXPECT_FLOAT_EQ(testing::CAPeer::AccelerationMultiplier(ca), ac.accel) << what;
    EXPECT_FLOAT_EQ(testing::CAPeer::FrequencyFactor(ca), ac.ff) << what;
  }
}

struct StepCase {
  const char* name;
  void (CA::*op)(int);
  float CA::*field;
  float start;
  // Only the sign counts, not the size: among the time step rows 5 steps up like kUp, and -7 steps
  // down like kDown.
  int updown;
  float expected;
};

constexpr int kUp = 1;
constexpr int kDown = 0;

const StepCase kStepCases[] = {
    {"time down", &CA::Change_time_step, &CA::time_step, 0.5f, kDown, 0.45f},
    {"time down again", &CA::Change_time_step, &CA::time_step, 0.45f, -7, 0.405f},
    {"time down small", &CA::Change_time_step, &CA::time_step, 0.00031f, kDown, 0.000279f},
    // Near zero the direction is ignored: the sign flips, doubled.
    {"time flip down", &CA::Change_time_step, &CA::time_step, 0.000279f, kDown, -0.000558f},
    {"time flip up", &CA::Change_time_step, &CA::time_step, 0.000279f, kUp, -0.000558f},
    {"time up near zero", &CA::Change_time_step, &CA::time_step, 0.00025f, kUp, -0.0005f},
    // Below zero the direction reverses: "+" shrinks the magnitude.
    {"time up negative", &CA::Change_time_step, &CA::time_step, -0.0005f, kUp, -0.00045f},
    {"time down negative", &CA::Change_time_step, &CA::time_step, -0.0005f, kDown, -0.00055f},
    {"time up", &CA::Change_time_step, &CA::time_step, 2.0f, 5, 2.2f},

    {"intensity up small", &CA::Change_max_intensity, &CA::max_intensity, 4.0f, kUp, 5.0f},
    {"intensity up 5", &CA::Change_max_intensity, &CA::max_intensity, 5.0f, kUp, 15.0f},
    {"intensity up 15", &CA::Change_max_intensity, &CA::max_intensity, 15.0f, kUp, 25.0f},
    {"intensity up 100", &CA::Change_max_intensity, &CA::max_intensity, 100.0f, kUp, 110.0f},
    {"intensity up 110", &CA::Change_max_intensity, &CA::max_intensity, 110.0f, kUp, 160.0f},
    {"intensity down 105", &CA::Change_max_intensity, &CA::max_intensity, 105.0f, kDown, 55.0f},
    {"intensity down 55", &CA::Change_max_intensity, &CA::max_intensity, 55.0f, kDown, 45.0f},
    {"intensity down 5", &CA::Change_max_intensity, &CA::max_intensity, 5.0f, kDown, 4.0f},
    {"intensity floor", &CA::Change_max_intensity, &CA::max_intensity, 1.0f, kDown, 1.0f},
    {"intensity cap", &CA::Change_max_intensity, &CA::max_intensity, 9995.0f, kUp, 10000.0f},
    {"velocity cap", &CA::Change_max_velocity, &CA::max_velocity, 1000.0f, kUp, 1000.0f},
    {"velocity up", &CA::Change_max_velocity, &CA::max_velocity, 960.0f, kUp, 1000.0f},
    {"velocity floor", &CA::Change_max_velocity, &CA::max_velocity, 1.5f, kDown, 1.0f},
    {"velocity down", &CA::Change_max_velocity, &CA::max_velocity, 50.0f, kDown, 40.0f},

    {"heat up from 0", &CA::Change_heat_inc, &CA::heat_inc, 0.0f, kUp, 0.00045f},
    {"heat down to 0", &CA::Change_heat_inc, &CA::heat_inc, 0.00045f, kDown, 0.0f},
    {"heat down", &CA::Change_heat_inc, &CA::heat_inc, 1.0f, kDown, 0.6f},
    {"heat cap", &CA::Change_heat_inc, &CA::heat_inc, 200.0f, kUp, 256.0f},
    {"spring up from 0", &CA::Change_spring, &CA::spring_multiplier, 0.0f, kUp, 0.015f},
    {"spring down to 0", &CA::Change_spring, &CA::spring_multiplier, 0.015f, kDown, 0.0f},
    {"spring uncapped", &CA::Change_spring, &CA::spring_multiplier, 100.0f, kUp, 150.0f},
    {"friction up from 0", &CA::Change_friction, &CA::friction_multiplier, 0.0f, kUp, 0.00045f},
    {"friction down to 0", &CA::Change_friction, &CA::friction_multiplier, 0.0004f, kDown, 0.0f},
    {"friction uncapped", &CA::Change_friction, &CA::friction_multiplier, 1000.0f, kUp, 1500.0f},
    // From 0 the amplitude restarts at 0.1, not 0.15.
    {"amp up from 0", &CA::Change_driver_amp, &CA::driver_multiplier, 0.0f, kUp, 0.1f},
    {"amp up", &CA::Change_driver_amp, &CA::driver_multiplier, 0.1f, kUp, 0.15f},
    {"amp down to 0", &CA::Change_driver_amp, &CA::driver_multiplier, 0.15f, kDown, 0.0f},
    {"amp at range", &CA::Change_driver_amp, &CA::driver_multiplier, 500.0f, kUp, 500.0f},
    {"amp to range", &CA::Change_driver_amp, &CA::driver_multiplier, 400.0f, kUp, 500.0f},
    {"freq floor", &CA::Change_driver_freq, &CA::frequency_multiplier, 0.15f, kDown, 0.1f},
    {"freq floor again", &CA::Change_driver_freq, &CA::frequency_multiplier, 0.1f, kDown, 0.1f},
    {"freq cap", &CA::Change_driver_freq, &CA::frequency_multiplier, 80.0f, kUp, 100.0f},
    {"freq up", &CA::Change_driver_freq, &CA::frequency_multiplier, 1.0f, kUp, 1.5f},
    {"mass floor", &CA::Change_mass, &CA::mass, 0.12f, kDown, 0.1f},
    {"mass down", &CA::Change_mass, &CA::mass, 0.5f, kDown, 0.3f},
    {"mass up", &CA::Change_mass, &CA::mass, 1.0f, kUp, 1.5f},
};

TEST_F(ParamsTest, StepOperations) {
  for (const StepCase& sc : kStepCases) {
    ca.Settype(kWaveEquation);
    // This is the upper limit of the driver amplitude: 400 * 1.5 = 600 is cut to 500. It must come
    // before the start value is written, because in the intensity rows the field is max_intensity
    // itself and would be overwritten.
    ca.max_intensity = 500.0f;
    ca.*sc.field = sc.start;
    (ca.*sc.op)(sc.updown);
    EXPECT_FLOAT_EQ(ca.*sc.field, sc.expected) << sc.name;
    ExpectDerivedFresh(sc.name);
  }
}

TEST_F(ParamsTest, SpaceStepMovesOnlyForHeatAndChain) {
  for (int type : {kDrivenHeat, kFermiPastaUlam}) {
    ca.Settype(type);
    ca.space_step = 0.5f;
    ca.Change_space_step(kUp);
    EXPECT_FLOAT_EQ(ca.space_step, 0.55f);
    ca.space_step = 0.5f;
    ca.Change_space_step(kDown);
    EXPECT_FLOAT_EQ(ca.space_step, 0.45f);
    // Close to zero the space step behaves like the time step: the direction is ignored, the sign
    // flips and the size doubles.
    ca.space_step = 0.0001f;
    ca.Change_space_step(kUp);
    EXPECT_FLOAT_EQ(ca.space_step, -0.0002f);
    ExpectDerivedFresh("type " + std::to_string(type));
  }
  for (int type : {kWaveEquation, kWaveEquation2, kStandard}) {
    ca.Settype(type);
    // Writing the field directly leaves the space step stale. The call below must bring it to 2 *
    // 0.3 = 0.6, and its direction has no effect for these types.
    ca.time_step = 0.3f;
    ca.Change_space_step(kUp);
    EXPECT_FLOAT_EQ(ca.space_step, 0.6f) << "type " << type;
  }
}

TEST_F(ParamsTest, BandCountDoublesAndHalvesWithinItsLimits) {
  // Element 0 is the value before the first press, so the loop starts at 1. Doubling 128 would
  // give 256, which is cut to 255.
  const int up[] = {64, 128, 255, 255};
  ca.band_count = 64;
  for (int i = 1; i < 4; ++i) {
    ca.Change_band_count(kUp);
    EXPECT_EQ(ca.band_count, up[i]);
  }
  // This goes on from the 255 the first loop left, so the two loops cannot change places. Halving
  // drops the remainder, 255 to 127, and 3 would become 1 but is held at 2.
  const int down[] = {255, 127, 63, 31, 15, 7, 3, 2, 2};
  for (int i = 1; i < 9; ++i) {
    ca.Change_band_count(kDown);
    EXPECT_EQ(ca.band_count, down[i]);
  }
}

struct SetCase {
  const char* name;
  void (CA::*op)(double);
  float CA::*field;
  double value;
  float expected;
};

// The setters do not share the limits of the step operations. The spring stops at 0.1 here but can
// be stepped down to 0, friction is capped at 100 here but not when stepped, and the frequency
// keeps to 1 to 1000 instead of 0.1 to 100. For the heat increment exactly 0 is a case of its own:
// it gives 0.0003, while 0.0001 and negative values give 0.
const SetCase kSetCases[] = {
    {"time flips near zero", &CA::Set_time_step, &CA::time_step, 0.0001, -0.0002f},
    {"time flips negative", &CA::Set_time_step, &CA::time_step, -0.0002, 0.0004f},
    {"time kept", &CA::Set_time_step, &CA::time_step, 0.25, 0.25f},
    {"time negative kept", &CA::Set_time_step, &CA::time_step, -0.3, -0.3f},
    {"velocity floor", &CA::Set_max_velocity, &CA::max_velocity, 0.5, 1.0f},
    {"velocity cap", &CA::Set_max_velocity, &CA::max_velocity, 2000.0, 1000.0f},
    {"velocity kept", &CA::Set_max_velocity, &CA::max_velocity, 50.0, 50.0f},
    {"intensity floor", &CA::Set_max_intensity, &CA::max_intensity, 0.0, 1.0f},
    {"intensity cap", &CA::Set_max_intensity, &CA::max_intensity, 20000.0, 10000.0f},
    {"intensity kept", &CA::Set_max_intensity, &CA::max_intensity, 300.0, 300.0f},
    {"heat 0 restarts", &CA::Set_heat_inc, &CA::heat_inc, 0.0, 0.0003f},
    {"heat small to 0", &CA::Set_heat_inc, &CA::heat_inc, 0.0001, 0.0f},
    {"heat negative to 0", &CA::Set_heat_inc, &CA::heat_inc, -1.0, 0.0f},
    {"heat cap", &CA::Set_heat_inc, &CA::heat_inc, 300.0, 256.0f},
    {"heat kept", &CA::Set_heat_inc, &CA::heat_inc, 2.0, 2.0f},
    {"spring floor", &CA::Set_spring, &CA::spring_multiplier, 0.05, 0.1f},
    {"spring kept", &CA::Set_spring, &CA::spring_multiplier, 3.0, 3.0f},
    {"friction floor", &CA::Set_friction, &CA::friction_multiplier, -1.0, 0.0f},
    {"friction cap", &CA::Set_friction, &CA::friction_multiplier, 200.0, 100.0f},
    {"friction kept", &CA::Set_friction, &CA::friction_multiplier, 5.0, 5.0f},
    {"amp floor", &CA::Set_driver_amp, &CA::driver_multiplier, 0.5, 1.0f},
    {"amp cap", &CA::Set_driver_amp, &CA::driver_multiplier, 5000.0, 300.0f},
    {"amp kept", &CA::Set_driver_amp, &CA::driver_multiplier, 50.0, 50.0f},
    {"freq floor", &CA::Set_driver_freq, &CA::frequency_multiplier, 0.5, 1.0f},
    {"freq cap", &CA::Set_driver_freq, &CA::frequency_multiplier, 2000.0, 1000.0f},
    {"freq kept", &CA::Set_driver_freq, &CA::frequency_multiplier, 7.0, 7.0f},
    {"mass floor", &CA::Set_mass, &CA::mass, 0.05, 0.1f},
    {"mass kept", &CA::Set_mass, &CA::mass, 2.0, 2.0f},
};

TEST_F(ParamsTest, Setters) {
  for (const SetCase& sc : kSetCases) {
    ca.Settype(kWaveEquation);
    // The "amp cap" row depends on this range: 5000 is cut to 300, the current max_intensity and
    // not a fixed limit.
    ca.max_intensity = 300.0f;
    (ca.*sc.op)(sc.value);
    EXPECT_FLOAT_EQ(ca.*sc.field, sc.expected) << sc.name;
    ExpectDerivedFresh(sc.name);
  }
}

// The lower bound of the amplitude is tested first, so it holds even above a
// smaller intensity range.
TEST_F(ParamsTest, DriverAmplitudeLowerBoundWins) {
  // The range is written directly because Set_max_intensity raises anything below 1 to 1, so 0.5
  // could not be reached through it.
  ca.max_intensity = 0.5f;
  ca.Set_driver_amp(0.2);
  // The result lies above the range of 0.5; applying the upper limit last would have given 0.5.
  EXPECT_EQ(ca.driver_multiplier, 1.0f);
}

TEST_F(ParamsTest, SpaceStepSetterKeptOnlyForHeatAndChain) {
  ca.Settype(kDrivenHeat);
  ca.Set_space_step(0.7);
  EXPECT_FLOAT_EQ(ca.space_step, 0.7f);
  ca.Set_space_step(0.0001);
  EXPECT_FLOAT_EQ(ca.space_step, -0.0002f);
  ca.Settype(kWaveEquation);
  ca.time_step = 0.2f;
  // For a wave equation the 0.7 is not kept: the space step is derived again as 2 * 0.2 = 0.4.
  ca.Set_space_step(0.7);
  EXPECT_FLOAT_EQ(ca.space_step, 0.4f);
}

// The band count is truncated toward zero and clamped; values no integer
// holds (NaN, huge) land on the limits.
TEST_F(ParamsTest, BandCountSetter) {
  const struct {
    double value;
    int expected;
  } cases[] = {{7.9, 7},     {1.0, 2},    {2.0, 2},
               {255.9, 255}, {300, 255},  {-3.5, 2},
               {1e300, 255}, {-1e300, 2}, {std::numeric_limits<double>::quiet_NaN(), 2}};
  for (const auto& bc : cases) {
    // 7.9 giving 7 tells truncation from rounding. In C++ converting a double that an int cannot
    // hold is undefined, so the limits have to be settled before the conversion; NaN must end at
    // the lower one.
    ca.Set_band_count(bc.value);
    EXPECT_EQ(ca.band_count, bc.expected) << bc.value;
  }
}

TEST_F(ParamsTest, FitnessSettingsStepByTen) {
  // These are the values a new CA starts with, and the sums below build on them.
  EXPECT_EQ(testing::CAPeer::FailStripe(ca), -100.0);
  EXPECT_EQ(testing::CAPeer::EntropyBonus(ca), 200.0);
  ca.Setfailstripe(kUp);
  ca.Setentropybonus(kDown);
  EXPECT_EQ(testing::CAPeer::FailStripe(ca), -90.0);
  EXPECT_EQ(testing::CAPeer::EntropyBonus(ca), 190.0);
  // Any negative argument steps down, as 0 does. Thirty steps of 10 from -90 end at -390, far
  // below the starting value, with no floor met. The values are whole numbers, which a double
  // holds exactly, so EXPECT_EQ is enough.
  for (int i = 0; i < 30; ++i) ca.Setfailstripe(-1);  // no limit
  EXPECT_EQ(testing::CAPeer::FailStripe(ca), -390.0);
}

}  // namespace
}  // namespace tivra
