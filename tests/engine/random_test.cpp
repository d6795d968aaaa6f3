#include "engine/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <functional>
#include <numeric>
#include <vector>

#include "tests/support/test_random.h"

namespace tivra {
namespace {

void SetState(uint16_t s, uint16_t c) { testing::Rng() = RandomSource::ClassicAt(s, c); }
uint16_t Register() { return testing::Rng().Register(); }
uint16_t Steps() { return testing::Rng().StepCount(); }

// The fixed sequences that pin the generator down bit for bit.
TEST(RandomSource, KnownSequences) {
  struct Case {
    const char* name;
    uint16_t state;
    uint16_t steps_since_seed;
    std::vector<uint16_t> expected;
  };
  const Case cases[] = {
      {"after rseed(testing::Rng(), 1)", 1, 0, {0x8003, 0x4007, 0x600E, 0xD01A, 0x9836, 0xF461}},
      {"load-time state", 1946, 0, {0x0C73, 0x9ACF, 0x72BA, 0xCEA0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetState(c.state, c.steps_since_seed);
    for (uint16_t want : c.expected) EXPECT_EQ(sixteenbits(testing::Rng(), 0), want);
    EXPECT_EQ(Steps(), c.expected.size());
  }
}

// Read during static initialisation, before any test draws.
const uint16_t state_at_load = testing::Rng().Register();
const uint16_t count_at_load = testing::Rng().StepCount();

TEST(RandomSource, StartsFromTheLoadTimeState) {
  EXPECT_EQ(state_at_load, 1946);
  EXPECT_EQ(count_at_load, 0);
}

TEST(RandomSource, SeedingWithZeroStepsInstead) {
  rseed(testing::Rng(), 1);
  sixteenbits(testing::Rng(), 0);
  sixteenbits(testing::Rng(), 0);
  rseed(testing::Rng(), 0);  // a step, not a seed: the counter keeps running
  EXPECT_EQ(Register(), 0x600E);
  EXPECT_EQ(Steps(), 3);

  EXPECT_EQ(sixteenbits(testing::Rng(), 77), 77);
  EXPECT_EQ(Register(), 77);
  EXPECT_EQ(Steps(), 0);
}

TEST(RandomSource, RandomizeSeedsFromTheClockLowBits) {
  const auto before = static_cast<uint16_t>(std::time(nullptr) & 0xFFFF);
  SetState(1234, 99);
  const uint16_t seed = Randomize(testing::Rng());
  const auto after = static_cast<uint16_t>(std::time(nullptr) & 0xFFFF);
  EXPECT_TRUE(seed == before || seed == after) << seed;
  if (seed != 0) {
    EXPECT_EQ(Register(), seed);
    EXPECT_EQ(Steps(), 0);
  }
}

// Each draw function: its result from a known state and how many steps it
// takes.
TEST(RandomSource, DrawFunctions) {
  struct Case {
    const char* name;
    uint16_t state;
    uint16_t cnt;
    std::function<double()> draw;
    double expected;
    int steps;
  };
  // From state 0 with counter 0 the next step yields 0; with counter FFFF it
  // yields FFFF.
  const Case cases[] = {
      {"Random(testing::Rng(), 0) does not step", 1, 0, [] { return Random(testing::Rng(), 0); }, 0,
       0},
      {"Random(testing::Rng(), 1) steps", 1, 0, [] { return Random(testing::Rng(), 1); }, 0, 1},
      {"Random(testing::Rng(), n) is a remainder", 1, 0,
       [] { return Random(testing::Rng(), 1000); }, 0x8003 % 1000, 1},
      {"Longrandom(testing::Rng(), 0) does not step", 1, 0,
       [] { return Longrandom(testing::Rng(), 0); }, 0, 0},
      {"Longrandom high half first", 1, 0, [] { return Longrandom(testing::Rng(), 0xFFFFFFFFu); },
       0x80034007u, 2},
      {"Longrandom remainder", 1, 0, [] { return Longrandom(testing::Rng(), 100000); },
       0x80034007u % 100000, 2},
      {"Randombyte low bits", 1, 0, [] { return Randombyte(testing::Rng()); }, 0x03, 1},
      {"Randomreal of 0", 0, 0, [] { return Randomreal(testing::Rng()); }, 0.0, 1},
      {"Randomreal of FFFF", 0, 0xFFFF, [] { return Randomreal(testing::Rng()); },
       65535.0 / 65536.0, 1},
      {"Randomreal k/65536", 1, 0, [] { return Randomreal(testing::Rng()); }, 0x8003 / 65536.0, 1},
      {"Randomsignreal of 0", 0, 0, [] { return Randomsignreal(testing::Rng()); }, 1.0, 1},
      {"Randomsignreal of FFFF", 0, 0xFFFF, [] { return Randomsignreal(testing::Rng()); },
       1.0 - 2.0 * 65535.0 / 65536.0, 1},
      {"Randomsign odd", 1, 0, [] { return Randomsign(testing::Rng()); }, 1.0, 1},
      {"Randomsign even", 0, 0, [] { return Randomsign(testing::Rng()); }, -1.0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetState(c.state, c.cnt);
    EXPECT_EQ(c.draw(), c.expected);
    EXPECT_EQ(static_cast<uint16_t>(Steps() - c.cnt), c.steps);
  }
}

class JoltPermuteBuffer : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 128; ++i)
      testing::Rng().PermuteBuffer()[i] = static_cast<uint8_t>(200 + (i % 50));
    rseed(testing::Rng(), 321);
  }
  std::vector<uint8_t> Buffer() const {
    return {testing::Rng().PermuteBuffer(), testing::Rng().PermuteBuffer() + 128};
  }
};

TEST_F(JoltPermuteBuffer, SizesAndSteps) {
  struct Case {
    uint8_t n;
    int steps;
  };
  const Case cases[] = {{0, 0}, {1, 1}, {5, 5}, {36, 36}, {128, 128}, {129, 0}, {255, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.n));
    SetUp();
    const std::vector<uint8_t> old = Buffer();
    jolt_permute_buffer(testing::Rng(), c.n);
    EXPECT_EQ(Steps(), c.steps);
    const std::vector<uint8_t> now = Buffer();
    const int used = c.n <= 128 ? c.n : 0;
    // The first n entries are a permutation of 0 .. n-1; the rest keep their
    // old contents.
    std::vector<uint8_t> head(now.begin(), now.begin() + used);
    std::sort(head.begin(), head.end());
    std::vector<uint8_t> want(used);
    std::iota(want.begin(), want.end(), uint8_t{0});
    EXPECT_EQ(head, want);
    EXPECT_TRUE(std::equal(now.begin() + used, now.end(), old.begin() + used));
  }
}

TEST_F(JoltPermuteBuffer, DrawsWithoutReplacementInListOrder) {
  // Replay the draws: each picks from the still-available values in order.
  jolt_permute_buffer(testing::Rng(), 10);
  rseed(testing::Rng(), 321);
  std::vector<uint8_t> available(10);
  std::iota(available.begin(), available.end(), uint8_t{0});
  for (int i = 0; i < 10; ++i) {
    const uint16_t j = Random(testing::Rng(), static_cast<uint16_t>(10 - i));
    EXPECT_EQ(testing::Rng().PermuteBuffer()[i], available[j]) << i;
    available.erase(available.begin() + j);
  }
}

}  // namespace
}  // namespace tivra
