// Fitness: the entropy of a counting window with its reward, and the stripe
// test with its reactions.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/ca.h"
#include "engine/calist.h"
#include "engine/random.h"
#include "tests/engine/population_fixture.h"
#include "tests/support/ca_peer.h"
#include "tests/support/test_random.h"

namespace tivra {
namespace {

// Every test works on CA 1 of a fresh population. State is planted and read back through CAPeer,
// so a test can start from a window or a ring that no sequence of steps produced.
class FitnessTest : public ::testing::Test {
 protected:
  FitnessTest() : ca(world.ca(1)) {
    testing::MakeDigital(ca, kStandard, 1, 4);  // 64 codes
    testing::CAPeer::HorzCount(ca) = 100;
    ca.Resetfreq();
    world.pop->Setbreedflag(0);
  }

  // A window in which `codes` codes (0, 1, ...) each occur `each` times.
  void Window(int codes, uint32_t each) {
    ca.Resetfreq();
    for (int c = 0; c < codes; ++c) testing::CAPeer::Freqlookup(ca)[c] = each;
    // The cell count has to equal the sum of the code counts, since the frequencies are taken
    // relative to it: 8 codes at 7 each make 56 cells.
    testing::CAPeer::Cellcount(ca) = static_cast<int32_t>(codes * each);
  }

  testing::PopulationFixture world;
  // A reference into `world`, so it must stay declared after it; members are initialised in
  // declaration order.
  CA& ca;
};

// --- entropy --------------------------------------------------------------

struct EntropyCase {
  int radius, states;
  int codes;  // equally frequent codes in the window; -1: all of them
  // With equal frequencies this is ln(codes) / ln(states^(2 * radius + 1)). For radius 1 and 2
  // states there are 8 possible codes, so 2 codes in use give ln 2 / ln 8 = 1/3.
  double entropy;
};

class EntropyWindows : public FitnessTest, public ::testing::WithParamInterface<EntropyCase> {};

TEST_P(EntropyWindows, NormalisedByTheCodeSpace) {
  const EntropyCase& c = GetParam();
  testing::MakeDigital(ca, kStandard, c.radius, c.states);
  // The count of 7 has no influence on the result, because equal counts give each code the share
  // 1/codes whatever their size.
  Window(c.codes < 0 ? testing::CAPeer::Nabeoptions(ca) : c.codes, 7);
  ca.Entropy();
  EXPECT_NEAR(ca.Getentropy(), c.entropy, 1e-12);
  EXPECT_EQ(testing::CAPeer::Cellcount(ca), 0);
  // The number of zero entries equals the size of the table only if no count is left, so the next
  // window starts empty.
  EXPECT_EQ(
      std::count(testing::CAPeer::Freqlookup(ca).get(),
                 testing::CAPeer::Freqlookup(ca).get() + testing::CAPeer::Nabeoptions(ca), 0u),
      testing::CAPeer::Nabeoptions(ca));
}

INSTANTIATE_TEST_SUITE_P(Cases, EntropyWindows,
                         ::testing::Values(EntropyCase{1, 4, 1, 0.0}, EntropyCase{1, 4, -1, 1.0},
                                           EntropyCase{1, 4, 8, 0.5},  // ln 8 / ln 64
                                           EntropyCase{3, 4, -1, 1.0},
                                           EntropyCase{1, 2, 2, 1.0 / 3.0}));

// The count of 2 under a cell count of 0 is deliberately inconsistent: it shows that the cell
// count alone decides that the window is empty. Breeding is on, so a reward paid by mistake would
// move the score away from 5.
TEST_F(FitnessTest, EmptyWindowGivesZeroAndTouchesNothingElse) {
  world.pop->Setbreedflag(1);
  testing::CAPeer::Entropy(ca) = 0.7;
  testing::CAPeer::Score(ca) = 5;
  testing::CAPeer::Freqlookup(ca)[3] = 2;
  testing::CAPeer::Cellcount(ca) = 0;
  ca.Entropy();
  EXPECT_EQ(testing::CAPeer::Entropy(ca), 0.0);
  EXPECT_EQ(testing::CAPeer::Freqlookup(ca)[3], 2u);
  EXPECT_EQ(testing::CAPeer::Score(ca), 5);
}

// The reward is bonus * (1 - |target - entropy|), paid only while breeding.
// With counting off the last entropy stands and is paid again.
TEST_F(FitnessTest, ScoreRewardsTheDistanceToTheTarget) {
  struct Case {
    double entropy;
    uint8_t breeding;
    double gain;
  };
  // The gains correspond to a target of 0.5 and a bonus of 200, neither of which is set here.
  // Entropy 0.2 lies 0.3 off the target and earns 200 * 0.7 = 140, the same as 0.8 on the other
  // side; breeding off earns nothing.
  const Case cases[] = {{0.5, 1, 200.0}, {0.2, 1, 140.0}, {0.8, 1, 140.0},
                        {0.0, 1, 100.0}, {1.0, 1, 100.0}, {0.2, 0, 0.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE("entropy " + std::to_string(c.entropy));
    world.pop->Setbreedflag(c.breeding);
    // With counting on, the planted entropy would be replaced: all 44 cells below carry code 0,
    // which gives entropy 0. The window is still expected to be emptied with counting off.
    testing::CAPeer::Entropyflag(ca) = 0;
    testing::CAPeer::Entropy(ca) = c.entropy;
    testing::CAPeer::Score(ca) = 10;
    testing::CAPeer::Cellcount(ca) = 44;
    testing::CAPeer::Freqlookup(ca)[0] = 44;
    ca.Entropy();
    EXPECT_EQ(testing::CAPeer::Entropy(ca), c.entropy);
    EXPECT_DOUBLE_EQ(testing::CAPeer::Score(ca), 10 + c.gain);
    EXPECT_EQ(testing::CAPeer::Cellcount(ca), 0);
    EXPECT_EQ(testing::CAPeer::Freqlookup(ca)[0], 0u);
  }
}

TEST_F(FitnessTest, WindowRefreshesThePanelsOnlyForTheFocus) {
  for (int i : {0, 1}) {
    CA& other = world.ca(i);
    other.Resetfreq();
    testing::CAPeer::Cellcount(other) = 5;
    testing::CAPeer::Freqlookup(other)[0] = 5;
    // Drops any request still pending, so that one made for CA 0 is not mistaken for one made by
    // CA 1.
    world.host.TakePanelRefresh();
    other.Entropy();
    EXPECT_EQ(world.host.PanelRefreshRequested(), world.pop->FocusCA() == &other) << "CA " << i;
  }
}

// --- stripes ------------------------------------------------------------------

class StripeTest : public FitnessTest {
 protected:
  StripeTest() {
    testing::MakeDigital(ca, kStandard, 1, 2);
    testing::CAPeer::HorzCount(ca) = 64;
    world.pop->Setbreedflag(1);
    testing::CAPeer::FailStripe(ca) = -100;
    testing::CAPeer::Score(ca) = 0;
    // Fifteen older rows of noise, none a shifted copy of another.
    rseed(testing::Rng(), 2024);
    for (int slot = 0; slot < 16; ++slot) {
      for (int i = 0; i < W; ++i)
        testing::CAPeer::Rowbuffer(ca)[slot][i] = static_cast<uint8_t>(Random(testing::Rng(), 2));
    }
    SetNewest(15);
  }

  // Index and row pointer describe the same slot twice and must move together. The target is the
  // next slot of the ring, so slot 15 is followed by slot 0.
  void SetNewest(int slot) {
    testing::CAPeer::Sourcerowindex(ca) = static_cast<uint8_t>(slot);
    testing::CAPeer::Targetrowindex(ca) = static_cast<uint8_t>((slot + 1) % 16);
    testing::CAPeer::SourceRow(ca) = testing::CAPeer::Rowbuffer(ca)[slot].get();
    testing::CAPeer::TargetRow(ca) = testing::CAPeer::Rowbuffer(ca)[(slot + 1) % 16].get();
  }

  // The newest row becomes the row `age` rows older, read `shift` cells on.
  void Repeat(int age, int shift) {
    // `age` may not exceed the newest slot's index, or the subtraction below leaves the ring: with
    // slot 15 newest, age 3 reads slot 12.
    const int n = testing::CAPeer::HorzCount(ca);
    const uint8_t* older =
        testing::CAPeer::Rowbuffer(ca)[testing::CAPeer::Sourcerowindex(ca) - age].get();
    // The second modulo is for negative shifts, where % keeps the sign: cell 0 with shift -4 of 64
    // gives -4, then 60.
    for (int i = 0; i < n; ++i)
      testing::CAPeer::SourceRow(ca)[i] = older[(((i + shift) % n) + n) % n];
  }

  // Detects a stripe by its charge, so it needs breeding on, a nonzero FailStripe and the kill
  // flag off; a kill takes the place of the charge.
  bool Charged() {
    testing::CAPeer::Score(ca) = 0;
    ca.Avoidstripes();
    return testing::CAPeer::Score(ca) == testing::CAPeer::FailStripe(ca);
  }
};

TEST_F(StripeTest, NoiseIsNoStripe) { EXPECT_FALSE(Charged()); }

TEST_F(StripeTest, UniformInsideIgnoringTheEdges) {
  struct Case {
    int radius;
    bool edges_differ;
    bool inside_differs;
    bool stripe;
  };
  const Case cases[] = {{1, true, false, true},
                        {3, true, false, true},
                        {1, false, true, false},
                        {3, false, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE("radius " + std::to_string(c.radius));
    testing::CAPeer::Radius(ca) = static_cast<int16_t>(c.radius);
    const int n = testing::CAPeer::HorzCount(ca);
    std::fill_n(testing::CAPeer::SourceRow(ca), n, 1);
    // For radius 3 and 64 cells this clears cells 0 to 2 and 61 to 63, exactly the margin the
    // uniform test skips.
    if (c.edges_differ) {
      for (int k = 0; k < c.radius; ++k)
        testing::CAPeer::SourceRow(ca)[k] = testing::CAPeer::SourceRow(ca)[n - 1 - k] = 0;
    }
    if (c.inside_differs) testing::CAPeer::SourceRow(ca)[c.radius] = 0;  // the first cell examined
    EXPECT_EQ(Charged(), c.stripe);
  }
}

// A row repeats an older one shifted by at most radius cells per row of age.
TEST_F(StripeTest, ShiftedRepeatWithinTheLightCone) {
  struct Case {
    int radius, age, shift;
    bool stripe;
  };
  // The limit is radius * age, and the pairs sit on either side of it: radius 1 at age 3 allows 3
  // but not 4, radius 2 at age 2 allows 4 but not -5.
  const Case cases[] = {{1, 3, 3, true},     {1, 3, -3, true}, {1, 3, 4, false},
                        {1, 3, -4, false},   {1, 1, 0, true},  {1, 15, 15, true},
                        {1, 15, 16, false},  {2, 2, 4, true},  {2, 2, -5, false},
                        {1, 3, 64 + 3, true}};  // the ring: 67 is 3 cells on
  for (const Case& c : cases) {
    SCOPED_TRACE("radius " + std::to_string(c.radius) + " age " + std::to_string(c.age) +
                 " shift " + std::to_string(c.shift));
    testing::CAPeer::Radius(ca) = static_cast<int16_t>(c.radius);
    Repeat(c.age, c.shift);
    EXPECT_EQ(Charged(), c.stripe);
  }
}

// Only the rows older than the newest in the ring are compared.
TEST_F(StripeTest, ComparesOnlyOlderSlots) {
  // Slots 0 to 4 are now the older ones. Slot 9 would match exactly at shift 0, so a charge here
  // would mean that later slots are compared as well.
  SetNewest(5);
  const uint8_t* later = testing::CAPeer::Rowbuffer(ca)[9].get();
  std::copy(later, later + W, testing::CAPeer::SourceRow(ca));
  EXPECT_FALSE(Charged());
  Repeat(5, 0);  // slot 0
  EXPECT_TRUE(Charged());
}

// Narrow tiles: every cell is an edge cell, so the uniform test finds a
// stripe without reading past the row; the reaction stays safe.
TEST_F(StripeTest, NarrowTileIsAStripe) {
  // With radius 1 the examined cells run from 1 to width - 2, which is an empty range for these
  // widths, so no cell can contradict uniformity.
  for (int width : {0, 1, 2}) {
    testing::CAPeer::HorzCount(ca) = static_cast<int16_t>(width);
    EXPECT_TRUE(Charged()) << width;
  }
}

struct ReactionCase {
  // Becomes part of the test's name, so it must be unique among the cases and hold only letters,
  // digits or underscores.
  const char* name;
  int type;
  uint8_t kill, reseed, breeding;
  double fail_stripe;
  bool looks;     // the test runs at all
  bool new_rule;  // Lambdalookup ran
  bool seeded;    // Seed ran
  double charge;  // added to the score
};

class StripeReactions : public StripeTest, public ::testing::WithParamInterface<ReactionCase> {};

TEST_P(StripeReactions, OnAUniformRow) {
  const ReactionCase& c = GetParam();
  testing::MakeDigital(ca, c.type, 1, 2);
  testing::CAPeer::HorzCount(ca) = 64;
  SetNewest(15);
  std::fill_n(testing::CAPeer::SourceRow(ca), W, 0);
  world.pop->Setstripekillflag(c.kill);
  world.pop->Setstripeseedflag(c.reseed);
  world.pop->Setbreedflag(c.breeding);
  testing::CAPeer::FailStripe(ca) = c.fail_stripe;
  testing::CAPeer::Score(ca) = 3;
  testing::CAPeer::Cellcount(ca) = 11;
  const float time_step = ca.time_step;
  const RandomSource before = testing::Rng();
  const bool focus = world.pop->FocusCA() == &ca;
  world.host.TakePanelRefresh();

  ca.Avoidstripes();

  EXPECT_EQ(ca.time_step != time_step, c.new_rule);
  EXPECT_EQ(testing::CAPeer::Sourcerowindex(ca) == 0, c.seeded);
  EXPECT_DOUBLE_EQ(testing::CAPeer::Score(ca), 3 + c.charge);
  EXPECT_EQ(testing::CAPeer::Cellcount(ca) == 0, c.new_rule || c.seeded);
  EXPECT_EQ(testing::Rng() != before, c.new_rule || c.seeded);
  EXPECT_EQ(world.host.PanelRefreshRequested(), focus && c.looks);
}

// Killing replaces the charge, while seeding leaves it in place. The test is skipped when no
// reaction could follow: neither flag set, and breeding either off or charging 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, StripeReactions,
    ::testing::Values(
        ReactionCase{"Charge", kStandard, 0, 0, 1, -100, true, false, false, -100},
        ReactionCase{"KillInsteadOfCharge", kStandard, 1, 0, 1, -100, true, true, false, 0},
        ReactionCase{"KillWithoutBreeding", kStandard, 1, 0, 0, -100, true, true, false, 0},
        ReactionCase{"SeedAndCharge", kStandard, 0, 1, 1, -100, true, false, true, -100},
        ReactionCase{"SeedAndKill", kStandard, 1, 1, 1, -100, true, true, true, 0},
        ReactionCase{"ReversibleIsNeverSeeded", kReversible, 0, 1, 1, -100, true, false, false,
                     -100},
        ReactionCase{"RaisedScore", kStandard, 0, 0, 1, 10, true, false, false, 10},
        ReactionCase{"NothingWhenBreedingChargesZero", kStandard, 0, 0, 1, 0, false, false, false,
                     0},
        ReactionCase{"NothingWhenAllOff", kStandard, 0, 0, 0, -100, false, false, false, 0}),
    [](const auto& tp) { return std::string(tp.param.name); });

// The reaction refreshes the panels when the CA is the focus.
TEST_F(StripeTest, RefreshesThePanelsForTheFocus) {
  // StripeReactions expects a refresh only if its own CA is the focus, so this test takes the
  // focused one directly. Its older rows are left as they are, since the uniform newest row is
  // enough.
  CA& focus = *world.pop->FocusCA();
  testing::MakeDigital(focus, kStandard, 1, 2);
  testing::CAPeer::FailStripe(focus) = -100;
  std::fill_n(testing::CAPeer::SourceRow(focus), W, 1);
  world.host.TakePanelRefresh();
  focus.Avoidstripes();
  EXPECT_TRUE(world.host.PanelRefreshRequested());
}

}  // namespace
}  // namespace tivra
