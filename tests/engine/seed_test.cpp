#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "engine/ca.h"
#include "engine/calist.h"
#include "engine/random.h"
#include "tests/support/ca_peer.h"
#include "tests/support/fake_host.h"
#include "tests/support/test_random.h"

namespace tivra {
namespace {

uint16_t StepsSince(uint16_t mark) {
  return static_cast<uint16_t>(testing::Rng().StepCount() - mark);
}

// A CA of the given type and size, its tile `width` cells wide, with every
// buffer, ring index and generator scribbled over so that a seed has to set
// all of it.
std::unique_ptr<CA> MakeDirtyCA(int type, int r, int s, int width) {
  auto ca = std::make_unique<CA>(nullptr, testing::Rng());
  if (type != kWaveEquation) ca->Settype(type);
  if (IsDigital(type)) ca->Changeradiusandstates(r, s);
  testing::CAPeer::HorzCount(*ca) = static_cast<int16_t>(width);
  ca->max_intensity = 80;
  ca->max_velocity = 20;
  for (auto& row : testing::CAPeer::Rowbuffer(*ca)) std::memset(row.get(), 0xAA, W);
  for (auto& wrow : testing::CAPeer::Waverowbuffer(*ca)) {
    for (int i = 0; i < W; ++i) {
      wrow[i].intensity = 7.5f;
      wrow[i].velocity = -3.5f;
    }
  }
  testing::CAPeer::Sourcerowindex(*ca) = 6;
  testing::CAPeer::Targetrowindex(*ca) = 7;
  testing::CAPeer::Pastrowindex(*ca) = 5;
  testing::CAPeer::SourceRow(*ca) = testing::CAPeer::Rowbuffer(*ca)[6].get();
  testing::CAPeer::TargetRow(*ca) = testing::CAPeer::Rowbuffer(*ca)[7].get();
  testing::CAPeer::PastRow(*ca) = testing::CAPeer::Rowbuffer(*ca)[5].get();
  testing::CAPeer::Wavesourceindex(*ca) = 1;
  testing::CAPeer::Wavetargetindex(*ca) = 0;
  testing::CAPeer::WaveSourceRow(*ca) = testing::CAPeer::Waverowbuffer(*ca)[1].get();
  testing::CAPeer::WaveTargetRow(*ca) = testing::CAPeer::Waverowbuffer(*ca)[0].get();
  testing::CAPeer::Cellcount(*ca) = 9;
  testing::CAPeer::Freqlookup(*ca)[3] = 4;
  testing::CAPeer::GeneratorPtr(*ca)->time = 2.5f;
  testing::CAPeer::GeneratorPtr(*ca)->intensity = 0.5f;
  return ca;
}

using SeedFn = void (CA::*)();

struct SeedCase {
  const char* name;
  SeedFn seed;
};

const SeedCase kSeeds[] = {
    {"Seed", &CA::Seed},
    {"Sineseed", &CA::Sineseed},
    {"Oneseed", &CA::Oneseed},
    {"Zeroseed", &CA::Zeroseed},
};

// Every seed starts both rings over, clears the counts and restarts the
// generator, for either family.
TEST(Seeds, CommonFrame) {
  for (const SeedCase& c : kSeeds) {
    for (int type : {kStandard, kReversible, kWaveEquation, kDiverseOsc}) {
      SCOPED_TRACE(std::string(c.name) + " type " + std::to_string(type));
      auto ca = MakeDirtyCA(type, 1, 4, 64);
      (ca.get()->*c.seed)();
      EXPECT_EQ(testing::CAPeer::Sourcerowindex(*ca), 0);
      EXPECT_EQ(testing::CAPeer::Targetrowindex(*ca), 1);
      EXPECT_EQ(testing::CAPeer::Pastrowindex(*ca), 15);
      EXPECT_EQ(testing::CAPeer::Wavesourceindex(*ca), 0);
      EXPECT_EQ(testing::CAPeer::Wavetargetindex(*ca), 1);
      EXPECT_EQ(testing::CAPeer::SourceRow(*ca), testing::CAPeer::Rowbuffer(*ca)[0].get());
      EXPECT_EQ(testing::CAPeer::TargetRow(*ca), testing::CAPeer::Rowbuffer(*ca)[1].get());
      EXPECT_EQ(testing::CAPeer::PastRow(*ca), testing::CAPeer::Rowbuffer(*ca)[15].get());
      EXPECT_EQ(testing::CAPeer::WaveSourceRow(*ca), testing::CAPeer::Waverowbuffer(*ca)[0].get());
      EXPECT_EQ(testing::CAPeer::WaveTargetRow(*ca), testing::CAPeer::Waverowbuffer(*ca)[1].get());
      EXPECT_EQ(testing::CAPeer::Cellcount(*ca), 0);
      EXPECT_EQ(testing::CAPeer::Freqlookup(*ca)[3], 0u);
      EXPECT_EQ(testing::CAPeer::GeneratorPtr(*ca)->time, 0.0f);
      EXPECT_EQ(testing::CAPeer::GeneratorPtr(*ca)->intensity, 0.0f);
      // All W cells are written, far beyond the tile.
      EXPECT_NE(testing::CAPeer::SourceRow(*ca)[W - 1], 0xAA);
      EXPECT_NE(testing::CAPeer::PastRow(*ca)[W - 1], 0xAA);
      EXPECT_EQ(testing::CAPeer::WaveSourceRow(*ca)[W - 1].velocity, 0.0f);
      EXPECT_NE(testing::CAPeer::WaveSourceRow(*ca)[W - 1].intensity, 7.5f);
    }
  }
}

TEST(Seeds, RandomSeedDrawsSourcePastWaveCellByCell) {
  struct Case {
    int type;
    int states;
  };
  const Case cases[] = {{kStandard, 2}, {kReversible, 16}, {kWaveEquation, 256}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    auto ca = MakeDirtyCA(c.type, 1, c.states, 64);
    ASSERT_EQ(testing::CAPeer::States(*ca), c.states);
    rseed(testing::Rng(), 555);
    ca->Seed();
    EXPECT_EQ(testing::Rng().StepCount(), 3 * W);
    rseed(testing::Rng(), 555);
    for (int i = 0; i < W; ++i) {
      const auto src =
          static_cast<uint8_t>(Random(testing::Rng(), static_cast<uint16_t>(c.states)));
      const auto past =
          static_cast<uint8_t>(Random(testing::Rng(), static_cast<uint16_t>(c.states)));
      const auto intensity = static_cast<float>(Randomsignreal(testing::Rng()) * 0.5 * 80.0);
      ASSERT_EQ(testing::CAPeer::PastRow(*ca)[i], past) << i;
      ASSERT_EQ(testing::CAPeer::WaveSourceRow(*ca)[i].intensity, intensity) << i;
      ASSERT_EQ(testing::CAPeer::WaveSourceRow(*ca)[i].velocity, 0.0f) << i;
      const uint8_t shown = IsDigital(c.type) ? src : DisplayByte(intensity, 80);
      ASSERT_EQ(testing::CAPeer::SourceRow(*ca)[i], shown) << i;
    }
  }
}

TEST(Seeds, SineSeed) {
  for (int states : {2, 4, 16}) {
    SCOPED_TRACE(states);
    auto ca = MakeDirtyCA(kStandard, 1, states, 100);
    const uint16_t mark = testing::Rng().StepCount();
    ca->Sineseed();
    EXPECT_EQ(StepsSince(mark), 0);
    for (int i = 0; i < W; ++i) {
      const double s = std::sin(i * 4 * 3.141592653 / 100);
      int d = static_cast<int>(s * states / 2 + states / 2);
      if (d > states - 1) d = states - 1;
      ASSERT_EQ(testing::CAPeer::SourceRow(*ca)[i], d) << i;
      ASSERT_EQ(testing::CAPeer::PastRow(*ca)[i], d) << i;
      ASSERT_EQ(testing::CAPeer::WaveSourceRow(*ca)[i].intensity,
                static_cast<float>(s * 0.5 * 80.0))
          << i;
      // With 2 states the sine's upper half is 1 and its lower half 0.
      if (states == 2) {
        ASSERT_EQ(testing::CAPeer::SourceRow(*ca)[i], s >= 0 ? 1 : 0) << i;
      }
    }
  }
}

TEST(Seeds, SineSeedOnAnAnalogCAShowsTheIntensity) {
  auto ca = MakeDirtyCA(kWaveEquation, 1, 256, 100);
  ca->Sineseed();
  for (int i = 0; i < W; ++i) {
    ASSERT_EQ(testing::CAPeer::SourceRow(*ca)[i],
              DisplayByte(testing::CAPeer::WaveSourceRow(*ca)[i].intensity, 80))
        << i;
  }
  EXPECT_EQ(testing::CAPeer::SourceRow(*ca)[0], 127);
}

// A tile of no width has no period to fit the sine into; the seed must not
// divide by zero and lies flat.
TEST(Seeds, SineSeedOnAnEmptyTileIsFlat) {
  auto digital = MakeDirtyCA(kStandard, 1, 4, 0);
  digital->Sineseed();
  auto analog = MakeDirtyCA(kWaveEquation, 1, 256, 0);
  analog->Sineseed();
  for (int i = 0; i < W; ++i) {
    ASSERT_EQ(testing::CAPeer::SourceRow(*digital)[i], 2) << i;
    ASSERT_EQ(testing::CAPeer::SourceRow(*analog)[i], 127) << i;
    ASSERT_EQ(testing::CAPeer::WaveSourceRow(*analog)[i].intensity, 0.0f) << i;
  }
}

TEST(Seeds, OneSeedMarksTheMiddleCell) {
  struct Case {
    int type;
    int width;
    int middle;
    uint8_t mark;
    uint8_t rest;
  };
  const Case cases[] = {
      {kStandard, 101, 50, 1, 0},
      {kStandard, 100, 50, 1, 0},
      {kReversible, 7, 3, 1, 0},
      {kWaveEquation, 101, 50, 255, 127},
      {kFermiPastaUlam, 100, 50, 255, 127},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " width " + std::to_string(c.width));
    auto ca = MakeDirtyCA(c.type, 1, 2, c.width);
    const uint16_t mark = testing::Rng().StepCount();
    ca->Oneseed();
    EXPECT_EQ(StepsSince(mark), 0);
    for (int i = 0; i < W; ++i) {
      ASSERT_EQ(testing::CAPeer::SourceRow(*ca)[i], i == c.middle ? c.mark : c.rest) << i;
      ASSERT_EQ(testing::CAPeer::PastRow(*ca)[i], 0) << i;
      ASSERT_EQ(testing::CAPeer::WaveSourceRow(*ca)[i].intensity, i == c.middle ? 80.0f : 0.0f)
          << i;
      ASSERT_EQ(testing::CAPeer::WaveSourceRow(*ca)[i].velocity, 0.0f) << i;
    }
  }
}

TEST(Seeds, ZeroSeedPutsEveryCellAtRest) {
  for (int type : {kStandard, kWaveEquation, kDrivenHeat}) {
    SCOPED_TRACE(type);
    auto ca = MakeDirtyCA(type, 1, 2, 64);
    const uint16_t mark = testing::Rng().StepCount();
    ca->Zeroseed();
    EXPECT_EQ(StepsSince(mark), 0);
    const uint8_t rest = IsDigital(type) ? 0 : 127;
    for (int i = 0; i < W; ++i) {
      ASSERT_EQ(testing::CAPeer::SourceRow(*ca)[i], rest) << i;
      ASSERT_EQ(testing::CAPeer::PastRow(*ca)[i], 0) << i;
      ASSERT_EQ(testing::CAPeer::WaveSourceRow(*ca)[i].intensity, 0.0f) << i;
      ASSERT_EQ(testing::CAPeer::WaveSourceRow(*ca)[i].velocity, 0.0f) << i;
    }
  }
}

// The population's "Current" setting makes the random and sine seeds show
// the velocity, which they leave at 0; the one seed always shows the charge.
TEST(Seeds, ShowVelocityOfThePopulation) {
  testing::FakeHost host;
  CAlist list(&host, kMaxCAs, testing::Rng());
  ASSERT_TRUE(list.Ok());
  list.Setshowvelocity(1);
  CA& ca = *list.GetCA(0);
  ca.Settype(kWaveEquation);
  testing::CAPeer::HorzCount(ca) = 100;
  for (SeedFn seed : {&CA::Seed, &CA::Sineseed}) {
    (ca.*seed)();
    bool any_moving = false;
    for (int i = 0; i < W; ++i) {
      ASSERT_EQ(testing::CAPeer::SourceRow(ca)[i], 127) << i;
      any_moving = any_moving || testing::CAPeer::WaveSourceRow(ca)[i].intensity != 0;
    }
    EXPECT_TRUE(any_moving);
  }
  ca.Oneseed();
  EXPECT_EQ(testing::CAPeer::SourceRow(ca)[50], 255);
}

TEST(Seeds, InitSeedClearsEveryBufferAndNothingElse) {
  auto ca = MakeDirtyCA(kStandard, 1, 4, 64);
  ca->InitSeed();
  for (int b = 0; b < 16; ++b) {
    for (int i = 0; i < W; ++i)
      ASSERT_EQ(testing::CAPeer::Rowbuffer(*ca)[b][i], 0) << b << ":" << i;
  }
  for (int w = 0; w < 2; ++w) {
    for (int i = 0; i < W; ++i) {
      ASSERT_EQ(testing::CAPeer::Waverowbuffer(*ca)[w][i].intensity, 0.0f);
      ASSERT_EQ(testing::CAPeer::Waverowbuffer(*ca)[w][i].velocity, 0.0f);
    }
  }
  EXPECT_EQ(testing::CAPeer::Sourcerowindex(*ca), 6);
  EXPECT_EQ(testing::CAPeer::Cellcount(*ca), 9);
  EXPECT_EQ(testing::CAPeer::GeneratorPtr(*ca)->time, 2.5f);
}

TEST(DisplayByte, InRangeAndLowByteResults) {
  struct Case {
    float x;
    float range;
    int expected;
  };
  const Case cases[] = {
      {0, 80, 127},    {80, 80, 255}, {-80, 80, 0},   {40, 80, 191},
      {-40, 80, 63},   {1, 1, 255},   {0.3f, 1, 165}, {240, 80, 254},  // 510: low byte
      {-160, 80, 129},                                                 // -127: low byte
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DisplayByte(c.x, c.range), c.expected) << c.x << " / " << c.range;
  }
}

// Results outside the 32-bit range saturate before the low byte is taken;
// NaN is the middle byte. With range 127.5 the byte's real is x + 127.5.
TEST(DisplayByte, DefinedForEveryInput) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    float x;
    float range;
    int expected;
  };
  const Case cases[] = {
      {"largest that fits", 2147483520.0f, 127.5f, 255},      // 2147483647
      {"just beyond the top", 2147483648.0f, 127.5f, 255},    // saturates to 2147483647
      {"lowest that fits", -2147483648.0f, 127.5f, 128},      // -2147483520
      {"just beyond the bottom", -2147483904.0f, 127.5f, 0},  // saturates to INT32_MIN
      {"huge", 1e30f, 1, 255},
      {"huge negative", -1e30f, 1, 0},
      {"+inf", inf, 80, 255},
      {"-inf", -inf, 80, 0},
      {"NaN value", nan, 80, 127},
      {"NaN range", 1, nan, 127},
      {"zero range at zero", 0, 0, 127},
      {"zero range positive", 1, 0, 255},
      {"zero range negative", -1, 0, 0},
      {"inf range", 5, inf, 127},
  };
  for (const Case& c : cases) EXPECT_EQ(DisplayByte(c.x, c.range), c.expected) << c.name;
}

}  // namespace
}  // namespace tivra
