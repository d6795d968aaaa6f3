#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/ca.h"
#include "engine/ca_testing.h"
#include "engine/calist.h"
#include "engine/random.h"
#include "tests/support/ca_peer.h"
#include "tests/support/fake_host.h"
#include "tests/support/test_random.h"

namespace tivra {
namespace {

// Steps the shared random source has taken since `mark` (fewer than 65536).
uint16_t StepsSince(uint16_t mark) {
  return static_cast<uint16_t>(testing::Rng().StepCount() - mark);
}

std::unique_ptr<CA> MakeCA(int type = kWaveEquation, int r = -1, int s = -1) {
  auto ca = std::make_unique<CA>(nullptr, testing::Rng());
  testing::CAPeer::HorzCount(*ca) = 200;
  if (type != kWaveEquation) ca->Settype(type);
  if (r != -1 || s != -1) ca->Changeradiusandstates(r, s);
  return ca;
}

TEST(CAConstruction, Defaults) {
  CA ca(nullptr, testing::Rng());
  EXPECT_TRUE(ca.Allocated());
  EXPECT_EQ(ca.Gettype(), kWaveEquation);
  EXPECT_EQ(testing::CAPeer::Radius(ca), 1);
  EXPECT_EQ(testing::CAPeer::States(ca), 256);
  EXPECT_EQ(testing::CAPeer::Nabeoptions(ca), 256);
  EXPECT_EQ(testing::CAPeer::Nabesize(ca), 0);
  EXPECT_EQ(testing::CAPeer::Statebits(ca), 0);
  EXPECT_EQ(testing::CAPeer::Mask(ca), 0);
  EXPECT_EQ(testing::CAPeer::Oldradius(ca), 1);
  EXPECT_EQ(testing::CAPeer::Oldstates(ca), 8);
  EXPECT_DOUBLE_EQ(testing::CAPeer::Lambda(ca), 0.3);
  EXPECT_EQ(ca.band_count, 64);
  EXPECT_EQ(ca.heat_inc, 1.0f);
  EXPECT_EQ(testing::CAPeer::TargetEntropy(ca), 0.5);
  EXPECT_EQ(testing::CAPeer::EntropyBonus(ca), 200);
  EXPECT_EQ(testing::CAPeer::FailStripe(ca), -100);
  EXPECT_EQ(testing::CAPeer::Entropyflag(ca), 1);
  EXPECT_EQ(testing::CAPeer::Wrapflag(ca), 0);
  EXPECT_EQ(testing::CAPeer::Generatorflag(ca), 0);
  EXPECT_EQ(testing::CAPeer::Score(ca), 0);
  EXPECT_EQ(testing::CAPeer::Entropy(ca), 0);
  EXPECT_EQ(testing::CAPeer::Time(ca), 0);
  EXPECT_EQ(testing::CAPeer::Showmode(ca), 0);
  EXPECT_FALSE(ca.IsFocus());
  // Ring pointers agree with their indices.
  EXPECT_EQ(testing::CAPeer::SourceRow(ca), testing::CAPeer::Rowbuffer(ca)[0].get());
  EXPECT_EQ(testing::CAPeer::TargetRow(ca), testing::CAPeer::Rowbuffer(ca)[1].get());
  EXPECT_EQ(testing::CAPeer::PastRow(ca), testing::CAPeer::Rowbuffer(ca)[15].get());
  EXPECT_EQ(testing::CAPeer::WaveSourceRow(ca), testing::CAPeer::Waverowbuffer(ca)[0].get());
  EXPECT_EQ(testing::CAPeer::WaveTargetRow(ca), testing::CAPeer::Waverowbuffer(ca)[1].get());
  // A new CA is a Wave Equation CA.
  EXPECT_TRUE(testing::CAPeer::UpdateFunction(ca) == testing::CAPeer::WaveRow<&CA::WaveVelInt1>());
  EXPECT_TRUE(testing::CAPeer::UpdateCell(ca) == &CA::WaveVelInt1);
  EXPECT_TRUE(testing::CAPeer::UpdateCell2(ca) == nullptr);
}

// Construction draws in a fixed order: the wave cells' factors (eight draws
// per cell, both rows), then the physical parameters, then the random seed.
TEST(CAConstruction, DrawOrder) {
  rseed(testing::Rng(), 2024);
  CA ca(nullptr, testing::Rng());
  rseed(testing::Rng(), 2024);
  for (int k = 0; k < 2 * W * 8; ++k) Randomreal(testing::Rng());
  const float time_step = static_cast<float>(0.5 * Randomreal(testing::Rng()) + 0.0001);
  Randomreal(testing::Rng());  // the space step, overwritten by the slaving to the time step
  const float friction = static_cast<float>(0.5 * Randomreal(testing::Rng()));
  const float spring = static_cast<float>(5.0 * Randomreal(testing::Rng()) + 0.1);
  const float mass = static_cast<float>(5.0 * Randomreal(testing::Rng()) + 0.1);
  const float freq = static_cast<float>(10.0 * Randomreal(testing::Rng()) + 1.0);
  const float max_int = static_cast<float>(498.0 * Randomreal(testing::Rng()) + 2.0);
  const float driver = static_cast<float>(
      Randomreal(testing::Rng()) * (static_cast<double>(max_int) / 2.0) + max_int / 4.0);
  const float max_vel = static_cast<float>(99.0 * Randomreal(testing::Rng()) + 1.0);
  EXPECT_EQ(ca.time_step, time_step);
  EXPECT_EQ(ca.space_step, 2 * time_step);
  EXPECT_EQ(ca.friction_multiplier, friction);
  EXPECT_EQ(ca.spring_multiplier, spring);
  EXPECT_EQ(ca.mass, mass);
  EXPECT_EQ(ca.frequency_multiplier, freq);
  EXPECT_EQ(ca.max_intensity, max_int);
  EXPECT_EQ(ca.driver_multiplier, driver);
  EXPECT_EQ(ca.max_velocity, max_vel);
  // The seed of Settype(12): source byte, past byte, intensity per cell.
  for (int i = 0; i < W; ++i) {
    Random(testing::Rng(), 256);
    const auto past = static_cast<uint8_t>(Random(testing::Rng(), 256));
    const auto intensity = static_cast<float>(Randomsignreal(testing::Rng()) * 0.5 * max_int);
    ASSERT_EQ(testing::CAPeer::PastRow(ca)[i], past) << i;
    ASSERT_EQ(testing::CAPeer::WaveSourceRow(ca)[i].intensity, intensity) << i;
    ASSERT_EQ(testing::CAPeer::SourceRow(ca)[i], DisplayByte(intensity, max_int)) << i;
  }
}

// One row of the dispatch per type code.
TEST(CASettype, InstallsTheTypesRowFunctions) {
  struct Case {
    int type;
    CA::UpdateFn update;
    CA::CellFn cell;    // null: left as it was
    CA::Cell2Fn cell2;  // null: left as it was
  };
  const Case cases[] = {
      {kStandard, &CA::StandardUpdate, nullptr, nullptr},
      {kReversible, &CA::ReversibleUpdate, nullptr, nullptr},
      {kWaveEquation, testing::CAPeer::WaveRow<&CA::WaveVelInt1>(), &CA::WaveVelInt1, nullptr},
      {kWaveEquation2, testing::CAPeer::WaveRow2<&CA::WaveVelInt2>(), nullptr, &CA::WaveVelInt2},
      {kDrivenHeat, testing::CAPeer::WaveRow<&CA::HeatInt1>(), &CA::HeatInt1, nullptr},
      {kOscillators, testing::CAPeer::WaveRow<&CA::Oscillator>(), &CA::Oscillator, nullptr},
      {kWaveOsc, testing::CAPeer::WaveRow<&CA::OscillatorWave>(), &CA::OscillatorWave, nullptr},
      {kDiverseOsc, testing::CAPeer::WaveRow<&CA::DiverseOscillator>(), &CA::DiverseOscillator,
       nullptr},
      {kDiverseWaveOsc, testing::CAPeer::WaveRow<&CA::DiverseOscillatorWave>(),
       &CA::DiverseOscillatorWave, nullptr},
      {kFermiPastaUlam, testing::CAPeer::WaveRow<&CA::UlamWave>(), &CA::UlamWave, nullptr},
  };
  CA ca(nullptr, testing::Rng());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const CA::CellFn cell_before = testing::CAPeer::UpdateCell(ca);
    const CA::Cell2Fn cell2_before = testing::CAPeer::UpdateCell2(ca);
    ca.Settype(c.type);
    EXPECT_EQ(ca.Gettype(), c.type);
    EXPECT_TRUE(testing::CAPeer::UpdateFunction(ca) == c.update);
    EXPECT_TRUE(testing::CAPeer::UpdateCell(ca) == (c.cell ? c.cell : cell_before));
    EXPECT_TRUE(testing::CAPeer::UpdateCell2(ca) == (c.cell2 ? c.cell2 : cell2_before));
  }
  // An unknown code leaves all three pointers alone.
  const CA::UpdateFn update_before = testing::CAPeer::UpdateFunction(ca);
  ca.Settype(25);
  EXPECT_TRUE(testing::CAPeer::UpdateFunction(ca) == update_before);
}

// Switching to a digital type restores the last digital size, not the analog 1 and 256, and
// derives the layout from it. For radius 1 and 8 states, a state takes 3 bits and a neighbourhood
// has 2 * 1 + 1 = 3 cells, so the code has 9 bits: 512 options and a mask of 511.
TEST(CASettype, DigitalTakesTheRememberedSize) {
  auto ca = MakeCA();
  ca->Settype(kStandard);
  EXPECT_EQ(testing::CAPeer::Radius(*ca), 1);
  EXPECT_EQ(testing::CAPeer::States(*ca), 8);
  EXPECT_EQ(testing::CAPeer::Statebits(*ca), 3);
  EXPECT_EQ(testing::CAPeer::Nabesize(*ca), 3);
  EXPECT_EQ(testing::CAPeer::Nabeoptions(*ca), 512);
  EXPECT_EQ(testing::CAPeer::Mask(*ca), 511);
  EXPECT_TRUE(std::all_of(testing::CAPeer::Lookup(*ca).get(),
                          testing::CAPeer::Lookup(*ca).get() + 512,
                          [](uint8_t v) { return v < 8; }));

  // Radius 2 with 4 states makes 5 cells of 2 bits, a 10-bit code. That is where the 1024 options
  // and the mask of 1023 below come from.
  ca->Changeradiusandstates(2, 4);
  ca->Settype(kWaveEquation);
  EXPECT_EQ(testing::CAPeer::States(*ca), 256);
  EXPECT_EQ(testing::CAPeer::Nabeoptions(*ca), 256);
  EXPECT_EQ(testing::CAPeer::Nabesize(*ca), 0);
  EXPECT_EQ(testing::CAPeer::Oldradius(*ca), 2);
  EXPECT_EQ(testing::CAPeer::Oldstates(*ca), 4);
  // The analog CA keeps the digital table and its bit layout untouched.
  EXPECT_EQ(testing::CAPeer::Statebits(*ca), 2);
  EXPECT_EQ(testing::CAPeer::Mask(*ca), 1023);

  // The size was set while the CA was Standard and comes back under Reversible, so the remembered
  // size belongs to the digital family and not to one type.
  ca->Settype(kReversible);
  EXPECT_EQ(testing::CAPeer::Radius(*ca), 2);
  EXPECT_EQ(testing::CAPeer::States(*ca), 4);
  EXPECT_EQ(testing::CAPeer::Nabeoptions(*ca), 1024);
}

// Which retypings reseed: any move to, from or within the digital family;
// never one between two analog types.
TEST(CASettype, ReseedsOnlyAcrossOrIntoDigital) {
  struct Case {
    int from;
    int to;
    bool reseeds;
  };
  const Case cases[] = {
      {kWaveEquation, kOscillators, false}, {kWaveEquation, kFermiPastaUlam, false},
      {kWaveEquation, kStandard, true},     {kStandard, kWaveEquation, true},
      {kStandard, kReversible, true},       {kReversible, kStandard, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
    auto ca = MakeCA(c.from);
    // Mark the rows and move the ring so that a reseed shows.
    for (int i = 0; i < W; ++i) {
      testing::CAPeer::SourceRow(*ca)[i] = 1;
      testing::CAPeer::WaveSourceRow(*ca)[i].intensity = 3.25f;
    }
    const uint16_t mark = testing::Rng().StepCount();
    ca->Settype(c.to);
    if (c.reseeds) {
      EXPECT_GE(StepsSince(mark), 3 * W);
      EXPECT_NE(testing::CAPeer::WaveSourceRow(*ca)[5].intensity, 3.25f);
    } else {
      EXPECT_EQ(StepsSince(mark), 0);
      EXPECT_EQ(testing::CAPeer::SourceRow(*ca)[5], 1);
      EXPECT_EQ(testing::CAPeer::WaveSourceRow(*ca)[5].intensity, 3.25f);
    }
  }
}

// Every preset row: the derived layout of the code, and a fresh table within
// the states.
TEST(CAChangeradiusandstates, AcceptedPresets) {
  // Each entry is 2 to the power bits * (2 * radius + 1). Row 7, radius 3 with 4 states, has 2
  // bits for each of 7 cells, so 14 bits and 16384 options, the largest of the presets.
  const uint16_t options[11] = {8, 64, 512, 4096, 32, 1024, 128, 16384, 512, 2048, 8192};
  const int16_t bits[11] = {1, 2, 3, 4, 1, 2, 1, 2, 1, 1, 1};
  for (int row = 0; row < 11; ++row) {
    SCOPED_TRACE(kRadiusStatesLabels[row]);
    // Start from a size different from the row so that the change applies.
    auto ca = MakeCA(kStandard, 1, row == 0 ? 4 : 2);
    // The nonzero score shows that the resize really ran. Row 0 is radius 1 with 2 states, so
    // starting it from that same size would be a no-op and leave 42 here.
    testing::CAPeer::Score(*ca) = 42;
    ca->Changeradiusandstates(RADIUS[row], STATES[row]);
    EXPECT_EQ(testing::CAPeer::Radius(*ca), RADIUS[row]);
    EXPECT_EQ(testing::CAPeer::States(*ca), STATES[row]);
    EXPECT_EQ(testing::CAPeer::Statebits(*ca), bits[row]);
    EXPECT_EQ(testing::CAPeer::Nabesize(*ca), 2 * RADIUS[row] + 1);
    EXPECT_EQ(testing::CAPeer::Nabeoptions(*ca), options[row]);
    EXPECT_EQ(testing::CAPeer::Mask(*ca), options[row] - 1);
    EXPECT_EQ(testing::CAPeer::Score(*ca), 0);
    EXPECT_EQ(testing::CAPeer::Cellcount(*ca), 0);
    const int top = STATES[row];
    // A table entry equal to `top` or above would not be a state of this CA and would not fit in
    // Statebits bits.
    EXPECT_TRUE(std::all_of(testing::CAPeer::Lookup(*ca).get(),
                            testing::CAPeer::Lookup(*ca).get() + options[row],
                            [top](uint8_t v) { return v < top; }));
    EXPECT_TRUE(std::all_of(testing::CAPeer::SourceRow(*ca), testing::CAPeer::SourceRow(*ca) + W,
                            [top](uint8_t v) { return v < top; }));
  }
}

TEST(CAChangeradiusandstates, MinusOneKeepsThatHalf) {
  auto ca = MakeCA(kStandard);
  // Dropping to 4 states first matters: from the starting 8 states, asking for radius 3 would mean
  // 3 and 8, which is one of the refused sizes.
  ca->Changeradiusandstates(-1, 4);
  EXPECT_EQ(testing::CAPeer::Radius(*ca), 1);
  EXPECT_EQ(testing::CAPeer::States(*ca), 4);
  ca->Changeradiusandstates(3, -1);
  EXPECT_EQ(testing::CAPeer::Radius(*ca), 3);
  EXPECT_EQ(testing::CAPeer::States(*ca), 4);
}

// Refused sizes change nothing and draw nothing; the last rows are sizes
// whose code would not fit the sliding bit groups or the table.
TEST(CAChangeradiusandstates, RefusedSizesChangeNothing) {
  struct Case {
    int r;
    int s;
  };
  const Case cases[] = {{2, 8}, {3, 8},  {4, 4}, {7, 2}, {1, 256}, {1, 32}, {6, 4},
                        {0, 2}, {-3, 2}, {1, 3}, {1, 1}, {1, 0},   {2, -4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.r) + "," + std::to_string(c.s));
    auto ca = MakeCA(kStandard);
    std::vector<uint8_t> table(testing::CAPeer::Lookup(*ca).get(),
                               testing::CAPeer::Lookup(*ca).get() + kLookupSize);
    const uint16_t mark = testing::Rng().StepCount();
    ca->Changeradiusandstates(c.r, c.s);
    EXPECT_EQ(StepsSince(mark), 0);
    EXPECT_EQ(testing::CAPeer::Radius(*ca), 1);
    EXPECT_EQ(testing::CAPeer::States(*ca), 8);
    EXPECT_EQ(testing::CAPeer::Nabeoptions(*ca), 512);
    EXPECT_EQ(testing::CAPeer::Mask(*ca), 511);
    EXPECT_EQ(testing::CAPeer::Statebits(*ca), 3);
    EXPECT_TRUE(std::equal(table.begin(), table.end(), testing::CAPeer::Lookup(*ca).get()));
  }
}

TEST(CAChangeradiusandstates, CurrentSizeRebuildsNothing) {
  auto ca = MakeCA(kStandard, 2, 4);
  std::vector<uint8_t> table(testing::CAPeer::Lookup(*ca).get(),
                             testing::CAPeer::Lookup(*ca).get() + 1024);
  testing::CAPeer::SourceRow(*ca)[3] = 2;
  testing::CAPeer::Score(*ca) = 7;
  const uint16_t mark = testing::Rng().StepCount();
  ca->Changeradiusandstates(2, 4);
  ca->Changeradiusandstates(-1, -1);
  EXPECT_EQ(StepsSince(mark), 0);
  EXPECT_TRUE(std::equal(table.begin(), table.end(), testing::CAPeer::Lookup(*ca).get()));
  EXPECT_EQ(testing::CAPeer::SourceRow(*ca)[3], 2);
  EXPECT_EQ(testing::CAPeer::Score(*ca), 7);
}

TEST(CAChangeradiusandstates, AnalogIgnoresTheArguments) {
  auto ca = MakeCA();
  const uint16_t mark = testing::Rng().StepCount();
  ca->Changeradiusandstates(3, 4);
  EXPECT_EQ(StepsSince(mark), 0);
  EXPECT_EQ(testing::CAPeer::Radius(*ca), 1);
  EXPECT_EQ(testing::CAPeer::States(*ca), 256);
  EXPECT_EQ(testing::CAPeer::Nabeoptions(*ca), 256);
  EXPECT_EQ(testing::CAPeer::Oldradius(*ca), 1);
  EXPECT_EQ(testing::CAPeer::Oldstates(*ca), 8);
}

// CopyCA between CAs of the same family copies rule, rows, parameters and
// colours; across the families it does nothing.
TEST(CACopyCA, AcrossFamilies) {
  // `copies` is true when both types are in the same family, digital or analog. The target keeps
  // its own type code in either case.
  struct Case {
    int from;
    int to;
    bool copies;
  };
  const Case cases[] = {
      {kStandard, kReversible, true},      {kReversible, kStandard, true},
      {kStandard, kWaveEquation, false},   {kWaveEquation, kStandard, false},
      {kWaveEquation, kOscillators, true}, {kDrivenHeat, kWaveEquation2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
    // A digital donor gets radius 2 and 4 states while the target still has 1 and 8, so the copy
    // has to resize the target as well. Analog CAs share one fixed size.
    auto good = IsDigital(c.from) ? MakeCA(c.from, 2, 4) : MakeCA(c.from);
    auto ca = MakeCA(c.to);
    testing::CAPeer::Colortable(*good)[200] = 0x123456;
    testing::CAPeer::Lambda(*good) = 0.55;
    testing::CAPeer::TargetEntropy(*good) = 0.7;
    // heat_inc, Wrapflag and Score are given values on the donor that differ from the target's, to
    // show that CopyCA leaves them behind.
    good->heat_inc = 9;
    testing::CAPeer::Wrapflag(*good) = 1;
    testing::CAPeer::Score(*good) = 99;
    for (int i = 0; i < W; ++i) testing::CAPeer::WaveSourceRow(*good)[i].velocity = 0.25f * (i % 5);
    ca->heat_inc = 3;
    testing::CAPeer::Score(*ca) = 11;
    const int radius_before = testing::CAPeer::Radius(*ca);
    const int states_before = testing::CAPeer::States(*ca);
    const std::vector<uint8_t> source_before(testing::CAPeer::SourceRow(*ca),
                                             testing::CAPeer::SourceRow(*ca) + W);
    const float time_step_before = ca->time_step;
    // This is worked out before the copy, which may change the target's size. In the digital pairs
    // 1 and 8 becomes 2 and 4, so Score drops from 11 to 0; in the analog pairs the sizes already
    // match and 11 stays. When nothing is copied the score also stays at 11, although the sizes
    // differ.
    const bool resized = radius_before != testing::CAPeer::Radius(*good) ||
                         states_before != testing::CAPeer::States(*good);

    ca->CopyCA(*good);

    EXPECT_EQ(ca->Gettype(), c.to);
    EXPECT_EQ(ca->heat_inc, 3);
    // The score is not copied; only taking the good CA's size resets it.
    EXPECT_EQ(testing::CAPeer::Score(*ca), c.copies && resized ? 0 : 11);
    EXPECT_EQ(testing::CAPeer::Wrapflag(*ca), 0);
    if (!c.copies) {
      EXPECT_EQ(testing::CAPeer::Radius(*ca), radius_before);
      EXPECT_EQ(testing::CAPeer::States(*ca), states_before);
      EXPECT_TRUE(
          std::equal(source_before.begin(), source_before.end(), testing::CAPeer::SourceRow(*ca)));
      EXPECT_EQ(ca->time_step, time_step_before);
      EXPECT_NE(testing::CAPeer::Colortable(*ca)[200], 0x123456u);
      continue;
    }
    EXPECT_EQ(testing::CAPeer::Radius(*ca), testing::CAPeer::Radius(*good));
    EXPECT_EQ(testing::CAPeer::States(*ca), testing::CAPeer::States(*good));
    EXPECT_EQ(testing::CAPeer::Nabeoptions(*ca), testing::CAPeer::Nabeoptions(*good));
    // The comparison stops at Nabeoptions, the part of the table that the current size can index.
    EXPECT_TRUE(
        std::equal(testing::CAPeer::Lookup(*good).get(),
                   testing::CAPeer::Lookup(*good).get() + testing::CAPeer::Nabeoptions(*good),
                   testing::CAPeer::Lookup(*ca).get()));
    EXPECT_TRUE(std::equal(testing::CAPeer::SourceRow(*good), testing::CAPeer::SourceRow(*good) + W,
                           testing::CAPeer::SourceRow(*ca)));
    EXPECT_TRUE(std::equal(testing::CAPeer::PastRow(*good), testing::CAPeer::PastRow(*good) + W,
                           testing::CAPeer::PastRow(*ca)));
    for (int i = 0; i < W; ++i) {
      ASSERT_EQ(testing::CAPeer::WaveSourceRow(*ca)[i].intensity,
                testing::CAPeer::WaveSourceRow(*good)[i].intensity)
          << i;
      ASSERT_EQ(testing::CAPeer::WaveSourceRow(*ca)[i].velocity,
                testing::CAPeer::WaveSourceRow(*good)[i].velocity)
          << i;
    }
    EXPECT_EQ(testing::CAPeer::Lambda(*ca), 0.55);
    EXPECT_EQ(testing::CAPeer::TargetEntropy(*ca), 0.7);
    EXPECT_EQ(ca->time_step, good->time_step);
    EXPECT_EQ(ca->max_intensity, good->max_intensity);
    EXPECT_EQ(ca->max_velocity, good->max_velocity);
    EXPECT_EQ(ca->friction_multiplier, good->friction_multiplier);
    EXPECT_EQ(ca->spring_multiplier, good->spring_multiplier);
    EXPECT_EQ(ca->mass, good->mass);
    EXPECT_EQ(ca->driver_multiplier, good->driver_multiplier);
    EXPECT_EQ(ca->frequency_multiplier, good->frequency_multiplier);
    EXPECT_EQ(ca->band_count, good->band_count);
    EXPECT_TRUE(std::equal(testing::CAPeer::Colortable(*good),
                           testing::CAPeer::Colortable(*good) + 256,
                           testing::CAPeer::Colortable(*ca)));
  }
}

// A Standard CA never moves its past row, so its source row comes round to
// the past row's buffer once per ring; a copy into it must still land the
// good CA's source row.
TEST(CACopyCA, SourceRowWinsWhenItSharesThePastBuffer) {
  auto good = MakeCA(kStandard, 1, 4);
  auto ca = MakeCA(kStandard, 1, 4);
  // The state is set by hand as if the source row had moved on to buffer 15. Index and pointer
  // name the same buffer and must be changed together, and the target wraps round to buffer 0.
  testing::CAPeer::Sourcerowindex(*ca) = 15;
  testing::CAPeer::Targetrowindex(*ca) = 0;
  testing::CAPeer::SourceRow(*ca) = testing::CAPeer::Rowbuffer(*ca)[15].get();
  testing::CAPeer::TargetRow(*ca) = testing::CAPeer::Rowbuffer(*ca)[0].get();
  ASSERT_EQ(testing::CAPeer::SourceRow(*ca), testing::CAPeer::PastRow(*ca));
  // Source and past rows share one buffer here, so whichever is copied last is what remains. The
  // check below passes just when the source row is written after the past row.
  ca->CopyCA(*good);
  EXPECT_TRUE(std::equal(testing::CAPeer::SourceRow(*good), testing::CAPeer::SourceRow(*good) + W,
                         testing::CAPeer::SourceRow(*ca)));
}

// Gives each buffer contents that name it, so a test can tell from a cell's value which buffer it
// came from. Row buffer b is filled with 100 + b, wave row 0 holds intensity 1 and velocity 2, and
// wave row 1 holds 11 and 12.
class CASyncRows : public ::testing::Test {
 protected:
  void SetUp() override {
    ca = MakeCA(kReversible, 1, 4);
    // The tile is kept shorter than the W cells of a buffer, so that cell 100 can show whether a
    // copy ran past the end of the tile.
    testing::CAPeer::HorzCount(*ca) = 100;
    for (int b = 0; b < 16; ++b) std::memset(testing::CAPeer::Rowbuffer(*ca)[b].get(), 100 + b, W);
    for (int w = 0; w < 2; ++w) {
      for (int i = 0; i < W; ++i) {
        testing::CAPeer::Waverowbuffer(*ca)[w][i].intensity = 10.0f * w + 1;
        testing::CAPeer::Waverowbuffer(*ca)[w][i].velocity = 10.0f * w + 2;
      }
    }
  }
  // Puts the rings at a chosen position, keeping indices and pointers in step. The target is the
  // buffer after the source, modulo 16, so source 15 gives target 0; with two wave rows the target
  // is simply the other one.
  void Place(int source, int past, int wave_source) {
    testing::CAPeer::Sourcerowindex(*ca) = static_cast<uint8_t>(source);
    testing::CAPeer::Targetrowindex(*ca) = static_cast<uint8_t>((source + 1) % 16);
    testing::CAPeer::Pastrowindex(*ca) = static_cast<uint8_t>(past);
    testing::CAPeer::SourceRow(*ca) = testing::CAPeer::Rowbuffer(*ca)[source].get();
    testing::CAPeer::TargetRow(*ca) = testing::CAPeer::Rowbuffer(*ca)[(source + 1) % 16].get();
    testing::CAPeer::PastRow(*ca) = testing::CAPeer::Rowbuffer(*ca)[past].get();
    testing::CAPeer::Wavesourceindex(*ca) = static_cast<uint8_t>(wave_source);
    testing::CAPeer::Wavetargetindex(*ca) = static_cast<uint8_t>(1 - wave_source);
    testing::CAPeer::WaveSourceRow(*ca) = testing::CAPeer::Waverowbuffer(*ca)[wave_source].get();
    testing::CAPeer::WaveTargetRow(*ca) =
        testing::CAPeer::Waverowbuffer(*ca)[1 - wave_source].get();
  }
  // The expected position is the same as that of a newly built CA: source in buffer 0, target in
  // 1, past in 15, and the wave source in row 0.
  void ExpectAtRingStart() {
    EXPECT_EQ(testing::CAPeer::Sourcerowindex(*ca), 0);
    EXPECT_EQ(testing::CAPeer::Targetrowindex(*ca), 1);
    EXPECT_EQ(testing::CAPeer::Pastrowindex(*ca), 15);
    EXPECT_EQ(testing::CAPeer::SourceRow(*ca), testing::CAPeer::Rowbuffer(*ca)[0].get());
    EXPECT_EQ(testing::CAPeer::TargetRow(*ca), testing::CAPeer::Rowbuffer(*ca)[1].get());
    EXPECT_EQ(testing::CAPeer::PastRow(*ca), testing::CAPeer::Rowbuffer(*ca)[15].get());
    EXPECT_EQ(testing::CAPeer::Wavesourceindex(*ca), 0);
    EXPECT_EQ(testing::CAPeer::Wavetargetindex(*ca), 1);
    EXPECT_EQ(testing::CAPeer::WaveSourceRow(*ca), testing::CAPeer::Waverowbuffer(*ca)[0].get());
    EXPECT_EQ(testing::CAPeer::WaveTargetRow(*ca), testing::CAPeer::Waverowbuffer(*ca)[1].get());
  }
  std::unique_ptr<CA> ca;
};

TEST_F(CASyncRows, MovesRowsToTheFixedBuffers) {
  struct Case {
    int source;
    int past;
  };
  // Past in buffer 0 is overwritten by the source row; source in buffer 15
  // swaps with the past row.
  const Case cases[] = {{1, 0}, {7, 6}, {15, 0}, {4, 15}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.source) + "/" + std::to_string(c.past));
    // The framework calls SetUp once per test, so it is called again here to get a new CA and
    // fresh fill values, since the previous case has moved the rows.
    SetUp();
    Place(c.source, c.past, 1);
    ca->SyncRows();
    ExpectAtRingStart();
    for (int i = 0; i < 100; ++i) {
      ASSERT_EQ(testing::CAPeer::Rowbuffer(*ca)[0][i], 100 + c.source) << i;
      ASSERT_EQ(testing::CAPeer::Rowbuffer(*ca)[15][i], 100 + c.past) << i;
      ASSERT_EQ(testing::CAPeer::Waverowbuffer(*ca)[0][i].intensity, 11.0f) << i;
      ASSERT_EQ(testing::CAPeer::Waverowbuffer(*ca)[0][i].velocity, 12.0f) << i;
    }
    // Beyond the tile nothing is copied.
    EXPECT_EQ(testing::CAPeer::Rowbuffer(*ca)[0][100], 100);
    EXPECT_EQ(testing::CAPeer::Rowbuffer(*ca)[15][100], 115);
    EXPECT_EQ(testing::CAPeer::Waverowbuffer(*ca)[0][100].intensity, 1.0f);
  }
}

// With the source in buffer 0, SyncRows leaves the past row where it is, at 9, instead of moving
// it to 15. Buffer 15 keeps its own 115; a copy would have left 109 there. Callers therefore can't
// count on the past row being in buffer 15 after each sync.
TEST_F(CASyncRows, AlreadyAtBufferZeroStaysPut) {
  Place(0, 9, 0);
  ca->SyncRows();
  EXPECT_EQ(testing::CAPeer::Pastrowindex(*ca), 9);
  EXPECT_EQ(testing::CAPeer::PastRow(*ca), testing::CAPeer::Rowbuffer(*ca)[9].get());
  EXPECT_EQ(testing::CAPeer::Rowbuffer(*ca)[15][0], 115);
}

TEST(CASetentropyflag, SwitchingOnClearsTheCounts) {
  auto ca = MakeCA(kStandard);
  // The 2 shows that a nonzero value counts as on and is stored as given, not reduced to 1.
  // Switching off keeps the counts.
  for (int onoff : {0, 1, 2}) {
    SCOPED_TRACE(onoff);
    testing::CAPeer::Cellcount(*ca) = 5;
    testing::CAPeer::Freqlookup(*ca)[7] = 3;
    ca->Setentropyflag(onoff);
    EXPECT_EQ(testing::CAPeer::Entropyflag(*ca), onoff);
    EXPECT_EQ(testing::CAPeer::Cellcount(*ca), onoff ? 0 : 5);
    EXPECT_EQ(testing::CAPeer::Freqlookup(*ca)[7], onoff ? 0u : 3u);
  }
}

TEST(CATables, FamiliesAndPresets) {
  for (int a = 10; a <= 19; ++a) {
    for (int b = 10; b <= 19; ++b) {
      EXPECT_EQ(Compatible(a, b), IsDigital(a) == IsDigital(b) ? 1 : 0) << a << "," << b;
    }
  }
  // The loop above takes its expected answers from IsDigital, so these fixed pairs check the
  // families without relying on it.
  EXPECT_EQ(Compatible(kStandard, kReversible), 1);
  EXPECT_EQ(Compatible(kStandard, kWaveEquation), 0);
  EXPECT_EQ(Compatible(kDrivenHeat, kFermiPastaUlam), 1);
  EXPECT_STREQ(kTypeLabels[0], "Standard");
  EXPECT_STREQ(kTypeLabels[9], "Fermi-Pasta-Ulam");
  EXPECT_STREQ(kRadiusStatesLabels[7], "Radius-3 States-4");
  EXPECT_STREQ(kRadiusStatesLabels[11], "");
  for (int row = 0; row < 10; ++row) {
    EXPECT_EQ(StartRadius[row], RADIUS[row]);
    EXPECT_EQ(StartStates[row], STATES[row]);
  }
}

// A failed allocation shows one message, asks the window to close and stops
// construction before anything else draws or touches the missing buffers.
class CAAllocationFailure : public ::testing::TestWithParam<int> {};

TEST_P(CAAllocationFailure, ShowsOneMessageAndSendsDestroy) {
  const int n = GetParam();
  testing::FakeHost host;
  CAlist list(&host, kMaxCAs, testing::Rng());
  ASSERT_TRUE(list.Ok());
  host.messages.clear();
  host.destroys = 0;

  const char* text = n == 1    ? "Failure in Lookup Allocation!"
                     : n == 2  ? "Failure in Freqlookup Allocation!"
                     : n <= 18 ? "Failure in Rowbuffer Allocation!"
                     : n <= 20 ? "Failure in Waverow Allocation!"
                               : "Failure in Rowbuffer Allocation!";
  // Only the wave cells built before the failure draw (8 per cell); after
  // both wave rows the count of steps has gone round to where it began.
  const int draws = n == 20 ? 8 * W : n == 21 ? (16 * W) % 65536 : 0;
  ca_fail_allocation = n;
  const uint16_t mark = testing::Rng().StepCount();
  auto ca = std::make_unique<CA>(&list, testing::Rng());
  EXPECT_EQ(StepsSince(mark), draws);
  EXPECT_EQ(ca_fail_allocation, 0);
  EXPECT_FALSE(ca->Allocated());
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0].text, text);
  EXPECT_EQ(host.messages[0].caption, "Memory Problems!");
  EXPECT_EQ(host.messages[0].icon, MsgIcon::Exclamation);
  EXPECT_EQ(host.destroys, 1);
  ca.reset();

  // The next construction is unaffected.
  CA next(&list, testing::Rng());
  EXPECT_TRUE(next.Allocated());
  EXPECT_EQ(host.messages.size(), 1u);
}

// The values take both ends of the sixteen row buffers, 3 and 18, and each of the other
// allocations once.
INSTANTIATE_TEST_SUITE_P(EachKindOfBuffer, CAAllocationFailure,
                         ::testing::Values(1, 2, 3, 18, 19, 20, 21));

TEST(CAAllocationFailureWithoutWindow, StopsQuietly) {
  ca_fail_allocation = 5;
  CA ca(nullptr, testing::Rng());
  EXPECT_FALSE(ca.Allocated());
  EXPECT_EQ(testing::CAPeer::SourceRow(ca), nullptr);
}

}  // namespace
}  // namespace tivra
