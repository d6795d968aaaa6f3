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
#include "tests/support/fake_host.h"

namespace tivra {
namespace {

// Steps the shared random source has taken since `mark` (fewer than 65536).
uint16_t StepsSince(uint16_t mark) { return static_cast<uint16_t>(count - mark); }

std::unique_ptr<CA> MakeCA(int type = kWaveEquation, int r = -1, int s = -1) {
  auto ca = std::make_unique<CA>(nullptr);
  ca->horz_count = 200;
  if (type != kWaveEquation) ca->Settype(type);
  if (r != -1 || s != -1) ca->Changeradiusandstates(r, s);
  return ca;
}

TEST(CAConstruction, Defaults) {
  CA ca(nullptr);
  EXPECT_TRUE(ca.Allocated());
  EXPECT_EQ(ca.Gettype(), kWaveEquation);
  EXPECT_EQ(ca.radius, 1);
  EXPECT_EQ(ca.states, 256);
  EXPECT_EQ(ca.nabeoptions, 256);
  EXPECT_EQ(ca.nabesize, 0);
  EXPECT_EQ(ca.statebits, 0);
  EXPECT_EQ(ca.mask, 0);
  EXPECT_EQ(ca.oldradius, 1);
  EXPECT_EQ(ca.oldstates, 8);
  EXPECT_DOUBLE_EQ(ca.lambda, 0.3);
  EXPECT_EQ(ca.band_count, 64);
  EXPECT_EQ(ca.heat_inc, 1.0f);
  EXPECT_EQ(ca.target_entropy, 0.5);
  EXPECT_EQ(ca.entropy_bonus, 200);
  EXPECT_EQ(ca.fail_stripe, -100);
  EXPECT_EQ(ca.entropyflag, 1);
  EXPECT_EQ(ca.wrapflag, 0);
  EXPECT_EQ(ca.generatorflag, 0);
  EXPECT_EQ(ca.score, 0);
  EXPECT_EQ(ca.entropy, 0);
  EXPECT_EQ(ca.time, 0);
  EXPECT_EQ(ca.showmode, 0);
  EXPECT_FALSE(ca.IsFocus());
  // Ring pointers agree with their indices.
  EXPECT_EQ(ca.source_row, ca.rowbuffer[0].get());
  EXPECT_EQ(ca.target_row, ca.rowbuffer[1].get());
  EXPECT_EQ(ca.past_row, ca.rowbuffer[15].get());
  EXPECT_EQ(ca.wave_source_row, ca.waverowbuffer[0].get());
  EXPECT_EQ(ca.wave_target_row, ca.waverowbuffer[1].get());
  // A new CA is a Wave Equation CA.
  EXPECT_TRUE(ca.UpdateFunction == &CA::WaveUpdateT<&CA::WaveVelInt1>);
  EXPECT_TRUE(ca.UpdateCell == &CA::WaveVelInt1);
  EXPECT_TRUE(ca.UpdateCell2 == nullptr);
}

// Construction draws in a fixed order: the wave cells' factors (eight draws
// per cell, both rows), then the physical parameters, then the random seed.
TEST(CAConstruction, DrawOrder) {
  rseed(2024);
  CA ca(nullptr);
  rseed(2024);
  for (int k = 0; k < 2 * W * 8; ++k) Randomreal();
  const float time_step = static_cast<float>(0.5 * Randomreal() + 0.0001);
  Randomreal();  // the space step, overwritten by the slaving to the time step
  const float friction = static_cast<float>(0.5 * Randomreal());
  const float spring = static_cast<float>(5.0 * Randomreal() + 0.1);
  const float mass = static_cast<float>(5.0 * Randomreal() + 0.1);
  const float freq = static_cast<float>(10.0 * Randomreal() + 1.0);
  const float max_int = static_cast<float>(498.0 * Randomreal() + 2.0);
  const float driver =
      static_cast<float>(Randomreal() * (static_cast<double>(max_int) / 2.0) + max_int / 4.0);
  const float max_vel = static_cast<float>(99.0 * Randomreal() + 1.0);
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
    Random(256);
    const auto past = static_cast<uint8_t>(Random(256));
    const auto intensity = static_cast<float>(Randomsignreal() * 0.5 * max_int);
    ASSERT_EQ(ca.past_row[i], past) << i;
    ASSERT_EQ(ca.wave_source_row[i].intensity, intensity) << i;
    ASSERT_EQ(ca.source_row[i], DisplayByte(intensity, max_int)) << i;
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
      {kWaveEquation, &CA::WaveUpdateT<&CA::WaveVelInt1>, &CA::WaveVelInt1, nullptr},
      {kWaveEquation2, &CA::WaveUpdate2T<&CA::WaveVelInt2>, nullptr, &CA::WaveVelInt2},
      {kDrivenHeat, &CA::WaveUpdateT<&CA::HeatInt1>, &CA::HeatInt1, nullptr},
      {kOscillators, &CA::WaveUpdateT<&CA::Oscillator>, &CA::Oscillator, nullptr},
      {kWaveOsc, &CA::WaveUpdateT<&CA::OscillatorWave>, &CA::OscillatorWave, nullptr},
      {kDiverseOsc, &CA::WaveUpdateT<&CA::DiverseOscillator>, &CA::DiverseOscillator, nullptr},
      {kDiverseWaveOsc, &CA::WaveUpdateT<&CA::DiverseOscillatorWave>, &CA::DiverseOscillatorWave,
       nullptr},
      {kFermiPastaUlam, &CA::WaveUpdateT<&CA::UlamWave>, &CA::UlamWave, nullptr},
  };
  CA ca(nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const CA::CellFn cell_before = ca.UpdateCell;
    const CA::Cell2Fn cell2_before = ca.UpdateCell2;
    ca.Settype(c.type);
    EXPECT_EQ(ca.Gettype(), c.type);
    EXPECT_TRUE(ca.UpdateFunction == c.update);
    EXPECT_TRUE(ca.UpdateCell == (c.cell ? c.cell : cell_before));
    EXPECT_TRUE(ca.UpdateCell2 == (c.cell2 ? c.cell2 : cell2_before));
  }
  // An unknown code leaves all three pointers alone.
  const CA::UpdateFn update_before = ca.UpdateFunction;
  ca.Settype(25);
  EXPECT_TRUE(ca.UpdateFunction == update_before);
}

TEST(CASettype, DigitalTakesTheRememberedSize) {
  auto ca = MakeCA();
  ca->Settype(kStandard);
  EXPECT_EQ(ca->radius, 1);
  EXPECT_EQ(ca->states, 8);
  EXPECT_EQ(ca->statebits, 3);
  EXPECT_EQ(ca->nabesize, 3);
  EXPECT_EQ(ca->nabeoptions, 512);
  EXPECT_EQ(ca->mask, 511);
  EXPECT_TRUE(
      std::all_of(ca->lookup.get(), ca->lookup.get() + 512, [](uint8_t v) { return v < 8; }));

  ca->Changeradiusandstates(2, 4);
  ca->Settype(kWaveEquation);
  EXPECT_EQ(ca->states, 256);
  EXPECT_EQ(ca->nabeoptions, 256);
  EXPECT_EQ(ca->nabesize, 0);
  EXPECT_EQ(ca->oldradius, 2);
  EXPECT_EQ(ca->oldstates, 4);
  // The analog CA keeps the digital table and its bit layout untouched.
  EXPECT_EQ(ca->statebits, 2);
  EXPECT_EQ(ca->mask, 1023);

  ca->Settype(kReversible);
  EXPECT_EQ(ca->radius, 2);
  EXPECT_EQ(ca->states, 4);
  EXPECT_EQ(ca->nabeoptions, 1024);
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
      ca->source_row[i] = 1;
      ca->wave_source_row[i].intensity = 3.25f;
    }
    const uint16_t mark = count;
    ca->Settype(c.to);
    if (c.reseeds) {
      EXPECT_GE(StepsSince(mark), 3 * W);
      EXPECT_NE(ca->wave_source_row[5].intensity, 3.25f);
    } else {
      EXPECT_EQ(StepsSince(mark), 0);
      EXPECT_EQ(ca->source_row[5], 1);
      EXPECT_EQ(ca->wave_source_row[5].intensity, 3.25f);
    }
  }
}

// Every preset row: the derived layout of the code, and a fresh table within
// the states.
TEST(CAChangeradiusandstates, AcceptedPresets) {
  const uint16_t options[11] = {8, 64, 512, 4096, 32, 1024, 128, 16384, 512, 2048, 8192};
  const int16_t bits[11] = {1, 2, 3, 4, 1, 2, 1, 2, 1, 1, 1};
  for (int row = 0; row < 11; ++row) {
    SCOPED_TRACE(kRadiusStatesLabels[row]);
    // Start from a size different from the row so that the change applies.
    auto ca = MakeCA(kStandard, 1, row == 0 ? 4 : 2);
    ca->score = 42;
    ca->Changeradiusandstates(RADIUS[row], STATES[row]);
    EXPECT_EQ(ca->radius, RADIUS[row]);
    EXPECT_EQ(ca->states, STATES[row]);
    EXPECT_EQ(ca->statebits, bits[row]);
    EXPECT_EQ(ca->nabesize, 2 * RADIUS[row] + 1);
    EXPECT_EQ(ca->nabeoptions, options[row]);
    EXPECT_EQ(ca->mask, options[row] - 1);
    EXPECT_EQ(ca->score, 0);
    EXPECT_EQ(ca->cellcount, 0);
    const int top = STATES[row];
    EXPECT_TRUE(std::all_of(ca->lookup.get(), ca->lookup.get() + options[row],
                            [top](uint8_t v) { return v < top; }));
    EXPECT_TRUE(
        std::all_of(ca->source_row, ca->source_row + W, [top](uint8_t v) { return v < top; }));
  }
}

TEST(CAChangeradiusandstates, MinusOneKeepsThatHalf) {
  auto ca = MakeCA(kStandard);
  ca->Changeradiusandstates(-1, 4);
  EXPECT_EQ(ca->radius, 1);
  EXPECT_EQ(ca->states, 4);
  ca->Changeradiusandstates(3, -1);
  EXPECT_EQ(ca->radius, 3);
  EXPECT_EQ(ca->states, 4);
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
    std::vector<uint8_t> table(ca->lookup.get(), ca->lookup.get() + kLookupSize);
    const uint16_t mark = count;
    ca->Changeradiusandstates(c.r, c.s);
    EXPECT_EQ(StepsSince(mark), 0);
    EXPECT_EQ(ca->radius, 1);
    EXPECT_EQ(ca->states, 8);
    EXPECT_EQ(ca->nabeoptions, 512);
    EXPECT_EQ(ca->mask, 511);
    EXPECT_EQ(ca->statebits, 3);
    EXPECT_TRUE(std::equal(table.begin(), table.end(), ca->lookup.get()));
  }
}

TEST(CAChangeradiusandstates, CurrentSizeRebuildsNothing) {
  auto ca = MakeCA(kStandard, 2, 4);
  std::vector<uint8_t> table(ca->lookup.get(), ca->lookup.get() + 1024);
  ca->source_row[3] = 2;
  ca->score = 7;
  const uint16_t mark = count;
  ca->Changeradiusandstates(2, 4);
  ca->Changeradiusandstates(-1, -1);
  EXPECT_EQ(StepsSince(mark), 0);
  EXPECT_TRUE(std::equal(table.begin(), table.end(), ca->lookup.get()));
  EXPECT_EQ(ca->source_row[3], 2);
  EXPECT_EQ(ca->score, 7);
}

TEST(CAChangeradiusandstates, AnalogIgnoresTheArguments) {
  auto ca = MakeCA();
  const uint16_t mark = count;
  ca->Changeradiusandstates(3, 4);
  EXPECT_EQ(StepsSince(mark), 0);
  EXPECT_EQ(ca->radius, 1);
  EXPECT_EQ(ca->states, 256);
  EXPECT_EQ(ca->nabeoptions, 256);
  EXPECT_EQ(ca->oldradius, 1);
  EXPECT_EQ(ca->oldstates, 8);
}

// CopyCA between CAs of the same family copies rule, rows, parameters and
// colours; across the families it does nothing.
TEST(CACopyCA, AcrossFamilies) {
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
    auto good = IsDigital(c.from) ? MakeCA(c.from, 2, 4) : MakeCA(c.from);
    auto ca = MakeCA(c.to);
    good->colortable[200] = 0x123456;
    good->lambda = 0.55;
    good->target_entropy = 0.7;
    good->heat_inc = 9;
    good->wrapflag = 1;
    good->score = 99;
    for (int i = 0; i < W; ++i) good->wave_source_row[i].velocity = 0.25f * (i % 5);
    ca->heat_inc = 3;
    ca->score = 11;
    const int radius_before = ca->radius;
    const int states_before = ca->states;
    const std::vector<uint8_t> source_before(ca->source_row, ca->source_row + W);
    const float time_step_before = ca->time_step;
    const bool resized = radius_before != good->radius || states_before != good->states;

    ca->CopyCA(*good);

    EXPECT_EQ(ca->Gettype(), c.to);
    EXPECT_EQ(ca->heat_inc, 3);
    // The score is not copied; only taking the good CA's size resets it.
    EXPECT_EQ(ca->score, c.copies && resized ? 0 : 11);
    EXPECT_EQ(ca->wrapflag, 0);
    if (!c.copies) {
      EXPECT_EQ(ca->radius, radius_before);
      EXPECT_EQ(ca->states, states_before);
      EXPECT_TRUE(std::equal(source_before.begin(), source_before.end(), ca->source_row));
      EXPECT_EQ(ca->time_step, time_step_before);
      EXPECT_NE(ca->colortable[200], 0x123456u);
      continue;
    }
    EXPECT_EQ(ca->radius, good->radius);
    EXPECT_EQ(ca->states, good->states);
    EXPECT_EQ(ca->nabeoptions, good->nabeoptions);
    EXPECT_TRUE(
        std::equal(good->lookup.get(), good->lookup.get() + good->nabeoptions, ca->lookup.get()));
    EXPECT_TRUE(std::equal(good->source_row, good->source_row + W, ca->source_row));
    EXPECT_TRUE(std::equal(good->past_row, good->past_row + W, ca->past_row));
    for (int i = 0; i < W; ++i) {
      ASSERT_EQ(ca->wave_source_row[i].intensity, good->wave_source_row[i].intensity) << i;
      ASSERT_EQ(ca->wave_source_row[i].velocity, good->wave_source_row[i].velocity) << i;
    }
    EXPECT_EQ(ca->lambda, 0.55);
    EXPECT_EQ(ca->target_entropy, 0.7);
    EXPECT_EQ(ca->time_step, good->time_step);
    EXPECT_EQ(ca->max_intensity, good->max_intensity);
    EXPECT_EQ(ca->max_velocity, good->max_velocity);
    EXPECT_EQ(ca->friction_multiplier, good->friction_multiplier);
    EXPECT_EQ(ca->spring_multiplier, good->spring_multiplier);
    EXPECT_EQ(ca->mass, good->mass);
    EXPECT_EQ(ca->driver_multiplier, good->driver_multiplier);
    EXPECT_EQ(ca->frequency_multiplier, good->frequency_multiplier);
    EXPECT_EQ(ca->band_count, good->band_count);
    EXPECT_TRUE(std::equal(good->colortable, good->colortable + 256, ca->colortable));
  }
}

// A Standard CA never moves its past row, so its source row comes round to
// the past row's buffer once per ring; a copy into it must still land the
// good CA's source row.
TEST(CACopyCA, SourceRowWinsWhenItSharesThePastBuffer) {
  auto good = MakeCA(kStandard, 1, 4);
  auto ca = MakeCA(kStandard, 1, 4);
  ca->sourcerowindex = 15;
  ca->targetrowindex = 0;
  ca->source_row = ca->rowbuffer[15].get();
  ca->target_row = ca->rowbuffer[0].get();
  ASSERT_EQ(ca->source_row, ca->past_row);
  ca->CopyCA(*good);
  EXPECT_TRUE(std::equal(good->source_row, good->source_row + W, ca->source_row));
}

class CASyncRows : public ::testing::Test {
 protected:
  void SetUp() override {
    ca = MakeCA(kReversible, 1, 4);
    ca->horz_count = 100;
    for (int b = 0; b < 16; ++b) std::memset(ca->rowbuffer[b].get(), 100 + b, W);
    for (int w = 0; w < 2; ++w) {
      for (int i = 0; i < W; ++i) {
        ca->waverowbuffer[w][i].intensity = 10.0f * w + 1;
        ca->waverowbuffer[w][i].velocity = 10.0f * w + 2;
      }
    }
  }
  void Place(int source, int past, int wave_source) {
    ca->sourcerowindex = static_cast<uint8_t>(source);
    ca->targetrowindex = static_cast<uint8_t>((source + 1) % 16);
    ca->pastrowindex = static_cast<uint8_t>(past);
    ca->source_row = ca->rowbuffer[source].get();
    ca->target_row = ca->rowbuffer[(source + 1) % 16].get();
    ca->past_row = ca->rowbuffer[past].get();
    ca->wavesourceindex = static_cast<uint8_t>(wave_source);
    ca->wavetargetindex = static_cast<uint8_t>(1 - wave_source);
    ca->wave_source_row = ca->waverowbuffer[wave_source].get();
    ca->wave_target_row = ca->waverowbuffer[1 - wave_source].get();
  }
  void ExpectAtRingStart() {
    EXPECT_EQ(ca->sourcerowindex, 0);
    EXPECT_EQ(ca->targetrowindex, 1);
    EXPECT_EQ(ca->pastrowindex, 15);
    EXPECT_EQ(ca->source_row, ca->rowbuffer[0].get());
    EXPECT_EQ(ca->target_row, ca->rowbuffer[1].get());
    EXPECT_EQ(ca->past_row, ca->rowbuffer[15].get());
    EXPECT_EQ(ca->wavesourceindex, 0);
    EXPECT_EQ(ca->wavetargetindex, 1);
    EXPECT_EQ(ca->wave_source_row, ca->waverowbuffer[0].get());
    EXPECT_EQ(ca->wave_target_row, ca->waverowbuffer[1].get());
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
    SetUp();
    Place(c.source, c.past, 1);
    ca->SyncRows();
    ExpectAtRingStart();
    for (int i = 0; i < 100; ++i) {
      ASSERT_EQ(ca->rowbuffer[0][i], 100 + c.source) << i;
      ASSERT_EQ(ca->rowbuffer[15][i], 100 + c.past) << i;
      ASSERT_EQ(ca->waverowbuffer[0][i].intensity, 11.0f) << i;
      ASSERT_EQ(ca->waverowbuffer[0][i].velocity, 12.0f) << i;
    }
    // Beyond the tile nothing is copied.
    EXPECT_EQ(ca->rowbuffer[0][100], 100);
    EXPECT_EQ(ca->rowbuffer[15][100], 115);
    EXPECT_EQ(ca->waverowbuffer[0][100].intensity, 1.0f);
  }
}

TEST_F(CASyncRows, AlreadyAtBufferZeroStaysPut) {
  Place(0, 9, 0);
  ca->SyncRows();
  EXPECT_EQ(ca->pastrowindex, 9);
  EXPECT_EQ(ca->past_row, ca->rowbuffer[9].get());
  EXPECT_EQ(ca->rowbuffer[15][0], 115);
}

TEST(CASetentropyflag, SwitchingOnClearsTheCounts) {
  auto ca = MakeCA(kStandard);
  for (int onoff : {0, 1, 2}) {
    SCOPED_TRACE(onoff);
    ca->cellcount = 5;
    ca->freqlookup[7] = 3;
    ca->Setentropyflag(onoff);
    EXPECT_EQ(ca->entropyflag, onoff);
    EXPECT_EQ(ca->cellcount, onoff ? 0 : 5);
    EXPECT_EQ(ca->freqlookup[7], onoff ? 0u : 3u);
  }
}

TEST(CATables, FamiliesAndPresets) {
  for (int a = 10; a <= 19; ++a) {
    for (int b = 10; b <= 19; ++b) {
      EXPECT_EQ(Compatible(a, b), IsDigital(a) == IsDigital(b) ? 1 : 0) << a << "," << b;
    }
  }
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
  CAlist list(&host, kMaxCAs);
  ASSERT_TRUE(list.Ok());
  host.messages.clear();
  host.destroys = 0;

  const char* text = n == 1    ? "Failure in Lookup Allocation!"
                     : n == 2  ? "Failure in Freqlookup Allocation!"
                     : n <= 18 ? "Failure in Rowbuffer Allocation!"
                               : "Failure in Waverow Allocation!";
  // Only the wave cells built before the failure draw (8 per cell).
  const int draws = n == 20 ? 8 * W : 0;
  ca_fail_allocation = n;
  const uint16_t mark = count;
  auto ca = std::make_unique<CA>(&list);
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
  CA next(&list);
  EXPECT_TRUE(next.Allocated());
  EXPECT_EQ(host.messages.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(EachKindOfBuffer, CAAllocationFailure,
                         ::testing::Values(1, 2, 3, 18, 19, 20));

TEST(CAAllocationFailureWithoutWindow, StopsQuietly) {
  ca_fail_allocation = 5;
  CA ca(nullptr);
  EXPECT_FALSE(ca.Allocated());
  EXPECT_EQ(ca.source_row, nullptr);
}

}  // namespace
}  // namespace tivra
