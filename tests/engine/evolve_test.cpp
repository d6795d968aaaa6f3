// Ranking, the evolve cycle and the reproduction operators.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "engine/calist.h"
#include "engine/random.h"
#include "tests/engine/population_fixture.h"
#include "tests/support/ca_peer.h"
#include "tests/support/calist_peer.h"
#include "tests/support/test_random.h"

namespace tivra::testing {
namespace {

// Checks how a population is ranked, evolved, bred, mutated and copied, mostly by filling the
// lookup tables with constant values so that each entry of a result shows which parent it came
// from. The tests build a PopulationFixture, set scores or settings through the peers, run one
// operation and read the table back as a vector. Where the outcome depends on chance, they either
// replay a sequence with rseed or accept every result the draws allow. The number of random steps
// taken is checked too, which shows that a refused operation draws nothing.
std::vector<uint8_t> Table(const CA& ca) {
  return {testing::CAPeer::Lookup(ca).get(),
          testing::CAPeer::Lookup(ca).get() + testing::CAPeer::Nabeoptions(ca)};
}

// An empty table counts as constant, because the loop finds nothing to object to.
bool Constant(const std::vector<uint8_t>& t, uint8_t v) {
  for (uint8_t x : t) {
    if (x != v) return false;
  }
  return true;
}

// Number of places where the table changes value.
int Cuts(const std::vector<uint8_t>& t) {
  // Each comparison adds 0 or 1, so 0 0 1 1 0 gives 2. Starting at index 1 keeps t[i - 1] in
  // range, and an empty table gives 0.
  int cuts = 0;
  for (size_t i = 1; i < t.size(); ++i) cuts += t[i] != t[i - 1];
  return cuts;
}

// Steps the random source has taken since the last seeding.
int Steps() { return tivra::testing::Rng().StepCount(); }

TEST(Sortfitness, RandomStartOrderBreaksTies) {
  PopulationFixture f;
  rseed(testing::Rng(), 77);
  jolt_permute_buffer(testing::Rng(), 9);
  const std::vector<int> perm(testing::Rng().PermuteBuffer(), testing::Rng().PermuteBuffer() + 9);

  // All equal: the ranking is the permutation itself.
  rseed(testing::Rng(), 77);
  f.pop->Sortfitness();
  std::vector<int> best;
  for (int i = 0; i < 9; ++i) best.push_back(f.pop->Best(i));
  EXPECT_EQ(best, perm);

  // Distinct scores: best first whatever the start order.
  for (int i = 0; i < 9; ++i) testing::CAPeer::Score(f.ca(i)) = 10.0 * ((i * 4) % 9);
  f.pop->Sortfitness();
  for (int i = 0; i + 1 < 9; ++i) {
    EXPECT_GT(testing::CAPeer::Score(f.ca(f.pop->Best(i))),
              testing::CAPeer::Score(f.ca(f.pop->Best(i + 1))));
  }

  // Three CAs, the first two of the start order tied below the third: the
  // exchange moves the first behind the second (no stable order).
  f.pop->Changecount(3);
  rseed(testing::Rng(), 78);
  jolt_permute_buffer(testing::Rng(), 3);
  const int p0 = testing::Rng().PermuteBuffer()[0], p1 = testing::Rng().PermuteBuffer()[1],
            p2 = testing::Rng().PermuteBuffer()[2];
  testing::CAPeer::Score(f.ca(p0)) = 1;
  testing::CAPeer::Score(f.ca(p1)) = 1;
  testing::CAPeer::Score(f.ca(p2)) = 2;
  rseed(testing::Rng(), 78);
  f.pop->Sortfitness();
  EXPECT_EQ(f.pop->Best(0), p2);
  EXPECT_EQ(f.pop->Best(1), p1);
  EXPECT_EQ(f.pop->Best(2), p0);
}

// What a place of the ranking holds after Evolve.
enum class After {
  kSame,     // its own constant table
  kBest,     // the best CA's table (all 0)
  kElite,    // an elite table (all 0 or all 1)
  kCrossed,  // one cut between the two elite tables
  kZapped,   // a new random table
};

// The places list needs one entry for each CA shown; the test asserts that its size equals count
// before indexing it.
struct EvolveCase {
  const char* name;
  int count;
  int evolveflag;
  std::vector<After> places;
};

// Shares its suite name with the plain TESTs further down only in part: the cases here run under
// the prefix Cases, each named after its EvolveCase.
class EvolveCycle : public ::testing::TestWithParam<EvolveCase> {};

// Place i of the ranking is list[i] (scores fall with the index); list[0] has
// the table of zeros, list[1] of ones, the others of twos and threes.
TEST_P(EvolveCycle, ReplacesTheWeakAndZapsTheWorst) {
  const EvolveCase& c = GetParam();
  PopulationFixture f(200, 150);
  f.pop->Changecount(c.count);
  for (int i = 0; i < c.count; ++i) {
    MakeDigital(f.ca(i), kStandard, 3, 4);
    // Gives 0, 1, 2, 3, 2, 3 and so on. With 4 states every value is legal, and values above 1
    // never occur in the two best tables, so a weak CA that was left alone can be told from one
    // that was replaced.
    FillTable(f.ca(i), static_cast<uint8_t>(i < 2 ? i : 2 + i % 2));
    testing::CAPeer::Score(f.ca(i)) = 1000.0 - 10.0 * i;
  }
  f.pop->SetEvolve(static_cast<uint8_t>(c.evolveflag));
  // The focus is put on place 1 where there is one, so the check after the cycle shows that Evolve
  // keeps a focus other than the first CA.
  CA* const focus = f.pop->GetCA(c.count > 1 ? 1 : 0);
  testing::CAlistPeer::Focus(*f.pop) = focus;

  f.pop->Evolve();

  ASSERT_EQ(c.places.size(), static_cast<size_t>(c.count));
  for (int i = 0; i < c.count; ++i) {
    // Evolve changes the CAs where they stand, so index i still means the place held before the
    // cycle. The scores can't be used to find the places again because they are 0 by now.
    const std::vector<uint8_t> t = Table(f.ca(i));
    const uint8_t own = static_cast<uint8_t>(i < 2 ? i : 2 + i % 2);
    switch (c.places[i]) {
      case After::kSame:
        EXPECT_TRUE(Constant(t, own)) << "place " << i;
        break;
      case After::kBest:
        EXPECT_TRUE(Constant(t, 0)) << "place " << i;
        break;
      // Which of the two elite CAs is cloned depends on a draw, so either constant table passes.
      case After::kElite:
        EXPECT_TRUE(Constant(t, 0) || Constant(t, 1)) << "place " << i;
        break;
      // The value set proves that both elite tables took part, and the single cut proves that they
      // were joined at one breakpoint instead of being mixed entry by entry.
      case After::kCrossed: {
        const std::set<uint8_t> values(t.begin(), t.end());
        EXPECT_EQ(values, (std::set<uint8_t>{0, 1})) << "place " << i;
        EXPECT_EQ(Cuts(t), 1) << "place " << i;
        break;
      }
      // Only the presence of more than one value is required. The tables set up above were
      // constant, so a mix shows that the old one is gone without fixing the random contents.
      case After::kZapped: {
        const std::set<uint8_t> values(t.begin(), t.end());
        EXPECT_GT(values.size(), 1u) << "place " << i;
        break;
      }
    }
    // The scores are cleared at every place, including those whose table was kept, so the next
    // cycle starts level.
    EXPECT_EQ(testing::CAPeer::Score(f.ca(i)), 0.0) << "place " << i;
  }
  EXPECT_EQ(f.pop->FocusCA(), focus);
  EXPECT_EQ(f.host.beeps, 1);
}

using A = After;
// The flag picks what happens to the weak places: 0 zaps, 1 clones, 2 breeds and 3 leaves them
// alone, while the worst is zapped in each case. With nine CAs the two elite places are 0 and 1,
// the weak ones 6 and 7, and the worst is 8. In the smallest populations the best CA can itself be
// a target: three_zap loses it, whereas three_clone and three_breed rebuild it from itself.
INSTANTIATE_TEST_SUITE_P(
    Cases, EvolveCycle,
    ::testing::Values(EvolveCase{"nine_zap",
                                 9,
                                 0,
                                 {A::kSame, A::kSame, A::kSame, A::kSame, A::kSame, A::kSame,
                                  A::kZapped, A::kZapped, A::kZapped}},
                      EvolveCase{"nine_clone",
                                 9,
                                 1,
                                 {A::kSame, A::kSame, A::kSame, A::kSame, A::kSame, A::kSame,
                                  A::kElite, A::kElite, A::kZapped}},
                      EvolveCase{"nine_breed",
                                 9,
                                 2,
                                 {A::kSame, A::kSame, A::kSame, A::kSame, A::kSame, A::kSame,
                                  A::kCrossed, A::kCrossed, A::kZapped}},
                      EvolveCase{"nine_other_method",
                                 9,
                                 3,
                                 {A::kSame, A::kSame, A::kSame, A::kSame, A::kSame, A::kSame,
                                  A::kSame, A::kSame, A::kZapped}},
                      // One elite CA: it is crossed with itself.
                      EvolveCase{
                          "five_breed", 5, 2, {A::kSame, A::kSame, A::kSame, A::kBest, A::kZapped}},
                      // No elite: the loop starts at place 0, the best CA is its own parent.
                      EvolveCase{"three_zap", 3, 0, {A::kZapped, A::kZapped, A::kZapped}},
                      EvolveCase{"three_clone", 3, 1, {A::kSame, A::kBest, A::kZapped}},
                      EvolveCase{"three_breed", 3, 2, {A::kBest, A::kBest, A::kZapped}},
                      EvolveCase{"one", 1, 2, {A::kZapped}}),
    [](const auto& tp) { return std::string(tp.param.name); });

TEST(EvolveCycle, BreedingTakesTwoDifferentParents) {
  // With 36 CAs the elite is 9 strong; every bred CA must show one cut
  // between two different elite tables, never a table crossed with itself.
  PopulationFixture f(200, 150);
  f.pop->Changecount(36);
  for (int i = 0; i < 36; ++i) {
    MakeDigital(f.ca(i), kStandard, 1, 16);
    // Each elite table gets its own value from 0 to 8 and the rest get 15, which 16 states allow.
    // A cross of two elite tables therefore holds exactly two values below 9, and a table crossed
    // with itself would hold one.
    FillTable(f.ca(i), static_cast<uint8_t>(i < 9 ? i : 15));
    testing::CAPeer::Score(f.ca(i)) = 1000.0 - i;
  }
  f.pop->SetEvolve(2);
  f.pop->Evolve();
  // Places 27 to 34 are the bred ones. Place 35 is the worst and gets zapped, so it is left out.
  for (int i = 27; i <= 34; ++i) {
    const std::vector<uint8_t> t = Table(f.ca(i));
    const std::set<uint8_t> values(t.begin(), t.end());
    EXPECT_EQ(values.size(), 2u) << i;
    EXPECT_LT(*values.rbegin(), 9) << i;
  }
  // The middle places are neither elite nor weak and must come through untouched.
  for (int i = 9; i < 27; ++i) EXPECT_TRUE(Constant(Table(f.ca(i)), 15)) << i;
}

TEST(EvolveCycle, CloneOfTheOtherFamilyTakesTheParentType) {
  PopulationFixture f(200, 150);
  // Both elite CAs are set up alike, so the result doesn't depend on which one is drawn as the
  // parent. The other CAs stay analog, which forces the clone to change type as well as table. Two
  // states and radius 2 give 2^5 = 32 entries.
  for (int i = 0; i < 2; ++i) {
    MakeDigital(f.ca(i), kReversible, 2, 2);
    FillTable(f.ca(i), 1);
  }
  for (int i = 0; i < 9; ++i) testing::CAPeer::Score(f.ca(i)) = 1000.0 - 10.0 * i;
  f.pop->SetEvolve(1);
  f.pop->Evolve();
  for (int i = 6; i < 8; ++i) {
    EXPECT_EQ(f.ca(i).Gettype(), kReversible) << i;
    EXPECT_EQ(testing::CAPeer::Nabeoptions(f.ca(i)), 32) << i;
    EXPECT_TRUE(Constant(Table(f.ca(i)), 1)) << i;
  }
}

TEST(EvolveCycle, ZoomedOnlyClearsTheScores) {
  PopulationFixture f(200, 150);
  for (int i = 0; i < 9; ++i) testing::CAPeer::Score(f.ca(i)) = 5.0 * i;
  f.pop->Zoom(1);
  rseed(testing::Rng(), 9);
  f.pop->Evolve();
  EXPECT_EQ(Steps(), 0);
  EXPECT_EQ(f.host.beeps, 0);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(testing::CAPeer::Score(f.ca(i)), 0.0);
}

// Place 0 would keep its zeros in a cycle without mutation, so a changed table there must come
// from the mutate flag. Mutation flips the lowest bit, so a table of zeros can only gain ones.
TEST(EvolveCycle, MutateFlagMutatesTheEliteToo) {
  PopulationFixture f(200, 150);
  for (int i = 0; i < 9; ++i) {
    MakeDigital(f.ca(i), kStandard, 3, 4);
    FillTable(f.ca(i), 0);
    testing::CAPeer::Score(f.ca(i)) = 100.0 - i;
  }
  f.pop->Setmutateflag(1);
  f.pop->Evolve();
  const std::vector<uint8_t> best = Table(f.ca(0));
  EXPECT_FALSE(Constant(best, 0));
  for (uint8_t v : best) EXPECT_LE(v, 1);
}

TEST(Crossover, SmallerFatherGivesHisEntriesModuloTheStatesAndNoBreakpoint) {
  PopulationFixture f(200, 150);
  CA& mom = f.ca(0);
  CA& small_dad = f.ca(1);
  CA& big_dad = f.ca(2);
  MakeDigital(mom, kStandard, 3, 2);  // 128 entries
  FillTable(mom, 0);
  MakeDigital(small_dad, kStandard, 1, 4);  // 64 entries of 3
  FillTable(small_dad, 3);
  MakeDigital(big_dad, kStandard, 3, 2);
  FillTable(big_dad, 1);
  for (int i : {3, 4}) MakeDigital(f.ca(i), kStandard, 3, 2);

  rseed(testing::Rng(), 5);
  f.ca(3).Become_child_of(&mom, &small_dad);
  const int small_steps = Steps();
  rseed(testing::Rng(), 5);
  f.ca(4).Become_child_of(&mom, &big_dad);
  const int big_steps = Steps();

  const std::vector<uint8_t> child = Table(f.ca(3));
  ASSERT_EQ(child.size(), 128u);
  for (int i = 0; i < 128; ++i) EXPECT_EQ(child[i], i < 64 ? 1 : 0) << i;
  // The equal-sized father costs a coin and a breakpoint (three steps).
  EXPECT_EQ(big_steps - small_steps, 3);
  EXPECT_LE(Cuts(Table(f.ca(4))), 1);
  EXPECT_EQ(f.ca(4).Gettype(), kStandard);
}

// Standard and reversible belong to the same digital family, so the crossing is allowed although
// the types differ. Radius and states are equal here, which leaves the type to show that the
// mother decides.
TEST(Crossover, ChildTakesTheMotherTypeSizeAndColours) {
  PopulationFixture f(200, 150);
  CA& mom = f.ca(0);
  CA& dad = f.ca(1);
  MakeDigital(mom, kReversible, 2, 4);
  MakeDigital(dad, kStandard, 2, 4);
  f.ca(2).Become_child_of(&mom, &dad);
  const CA& child = f.ca(2);
  EXPECT_EQ(child.Gettype(), kReversible);
  EXPECT_EQ(child.Getradius(), 2);
  EXPECT_EQ(child.Getstates(), 4);
  // Either parent's colour is accepted for each state, as the choice is random; the table entries
  // below are treated the same way.
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(testing::CAPeer::Colortable(child)[i] == testing::CAPeer::Colortable(mom)[i] ||
                testing::CAPeer::Colortable(child)[i] == testing::CAPeer::Colortable(dad)[i])
        << i;
  }
  for (int i = 0; i < testing::CAPeer::Nabeoptions(child); ++i) {
    ASSERT_TRUE(testing::CAPeer::Lookup(child)[i] == testing::CAPeer::Lookup(mom)[i] ||
                testing::CAPeer::Lookup(child)[i] == testing::CAPeer::Lookup(dad)[i])
        << i;
  }
}

TEST(Crossover, ParentsOfDifferentFamiliesChangeNothing) {
  PopulationFixture f(200, 150);
  MakeDigital(f.ca(0), kStandard, 1, 2);
  MakeDigital(f.ca(2), kStandard, 1, 4);
  const std::vector<uint8_t> before = Table(f.ca(2));
  rseed(testing::Rng(), 3);
  f.ca(2).Become_child_of(&f.ca(0), &f.ca(1));  // f.ca(1) is analog
  EXPECT_EQ(Steps(), 0);
  EXPECT_EQ(f.ca(2).Gettype(), kStandard);
  EXPECT_EQ(Table(f.ca(2)), before);
}

TEST(Crossover, AnalogChildAveragesTheSteps) {
  PopulationFixture f(200, 150);
  CA& mom = f.ca(0);
  CA& dad = f.ca(1);
  mom.Settype(kOscillators);
  mom.Set_time_step(0.2);
  mom.Set_space_step(0.3);
  dad.Set_time_step(0.4);
  dad.Set_space_step(0.5);
  CA& child = f.ca(2);
  // Mass is read before the crossing because, unlike the two steps, it is not averaged: the child
  // keeps its own.
  const float mass = child.Get_mass();
  child.Become_child_of(&mom, &dad);
  EXPECT_EQ(child.Gettype(), kOscillators);
  // The expected mean is built from the getters, so it holds for whatever values the setters
  // stored.
  EXPECT_FLOAT_EQ(child.Get_time_step(), (mom.Get_time_step() + dad.Get_time_step()) / 2);
  EXPECT_FLOAT_EQ(child.Get_space_step(), (mom.Get_space_step() + dad.Get_space_step()) / 2);
  EXPECT_EQ(child.Get_mass(), mass);
}

// The flips field is the table size times strength, rounded down but at least 1. For reversible
// with radius 1 and 8 states that is 8^3 * 0.5 = 256.
struct MutateCase {
  int type, radius, states;
  float strength;
  int flips;
};

TEST(Mutate, FlipsAFractionOfTheTableAndScalesTheParameters) {
  const MutateCase cases[] = {
      {kStandard, 1, 2, 0.1f, 1},     // 0.8 flips round down to 0, raised to 1
      {kStandard, 3, 4, 0.1f, 1638},  // 1638.4
      {kReversible, 1, 8, 0.5f, 256},
      {kWaveEquation, 1, 256, 0.1f, 25},
  };
  for (const MutateCase& c : cases) {
    PopulationFixture f(200, 150);
    CA& ca = f.ca(3);
    if (IsDigital(c.type)) MakeDigital(ca, c.type, c.radius, c.states);
    testing::CAPeer::Cellcount(ca) = 1234;
    const std::vector<uint8_t> before = Table(ca);
    const float space = ca.Get_space_step();
    const float time = ca.Get_time_step();
    const float mass = ca.Get_mass();
    rseed(testing::Rng(), 11);
    ca.Mutate(c.strength);
    // One draw per flip and one per parameter.
    EXPECT_EQ(Steps(), c.flips + 9) << c.flips;
    const std::vector<uint8_t> after = Table(ca);
    int changed = 0;
    for (size_t i = 0; i < after.size(); ++i) {
      if (after[i] != before[i]) {
        ++changed;
        EXPECT_EQ(after[i], before[i] ^ 1) << i;
      }
    }
    EXPECT_LE(changed, c.flips);
    EXPECT_GE(changed, 1);
    EXPECT_EQ(changed % 2, c.flips % 2);
    EXPECT_EQ(testing::CAPeer::Cellcount(ca), 0);
    const double k = 0.9 * c.strength;
    EXPECT_GE(ca.Get_space_step(), space * (1 - k) + 0.002 - 1e-6);
    EXPECT_LE(ca.Get_space_step(), space * (1 + k) + 0.002 + 1e-6);
    EXPECT_GE(ca.Get_time_step(), time * (1 - k) + 0.001 - 1e-6);
    EXPECT_LE(ca.Get_time_step(), time * (1 + k) + 0.001 + 1e-6);
    EXPECT_GE(ca.Get_mass(), mass * (1 - k) - 1e-5);
    EXPECT_LE(ca.Get_mass(), mass * (1 + k) + 1e-5);
  }
}

// The cycle moves by 50 and is held between 50 and 10000: 9980 + 50 is cut to 10000, and a start
// of 20 ends at 50. An updown of 0 counts as down, just like -1.
TEST(Settings, BreedCycleLimits) {
  struct {
    int start, updown, expected;
  } cases[] = {{50, -1, 50},  {10000, 1, 10000}, {600, 1, 650},
               {600, 0, 550}, {9980, 1, 10000},  {20, -1, 50}};
  for (const auto& c : cases) {
    PopulationFixture f(100, 100);
    testing::CAlistPeer::Breedcycle(*f.pop) = static_cast<uint16_t>(c.start);
    f.pop->Setbreedcycle(c.updown);
    EXPECT_EQ(f.pop->Getbreedingsteps(), c.expected) << c.start << " " << c.updown;
  }
}

// The step size follows the current value: 0.1 from 0.2 upwards, 0.01 below that and 0.001 under
// 0.01. At exactly 0.01 the direction matters, as going up gives 0.02 but going down gives 0.009.
// The result is held between 0.001 and 0.9.
TEST(Settings, MutationStrengthSteps) {
  struct {
    float start;
    int updown;
    float expected;
  } cases[] = {
      {0.1f, 1, 0.11f},   {0.1f, -1, 0.09f},    {0.2f, 1, 0.3f},      {0.2f, -1, 0.1f},
      {0.85f, 1, 0.9f},   {0.9f, 1, 0.9f},      {0.19f, 1, 0.2f},     {0.05f, -1, 0.04f},
      {0.02f, -1, 0.01f}, {0.01f, -1, 0.009f},  {0.009f, 1, 0.01f},   {0.01f, 1, 0.02f},
      {0.09f, 1, 0.1f},   {0.001f, -1, 0.001f}, {0.002f, -1, 0.001f},
  };
  for (const auto& c : cases) {
    PopulationFixture f(100, 100);
    testing::CAlistPeer::Mutationstrength(*f.pop) = c.start;
    f.pop->Setmutation(c.updown);
    EXPECT_NEAR(f.pop->Getmutation(), c.expected, 1e-6) << c.start << " " << c.updown;
  }
}

TEST(Breed, FromTheFocusAndTheFirstCA) {
  PopulationFixture f(200, 150);
  f.pop->Changecount(4);
  MakeDigital(f.ca(0), kStandard, 1, 2);
  FillTable(f.ca(0), 1);
  MakeDigital(f.ca(2), kReversible, 2, 2);
  FillTable(f.ca(2), 0);

  // Focus on the first CA: nothing happens, not even a reseed.
  const std::vector<uint8_t> row(testing::CAPeer::SourceRow(f.ca(1)),
                                 testing::CAPeer::SourceRow(f.ca(1)) + 50);
  rseed(testing::Rng(), 4);
  f.pop->Breed();
  EXPECT_EQ(Steps(), 0);
  EXPECT_TRUE(std::equal(row.begin(), row.end(), testing::CAPeer::SourceRow(f.ca(1))));

  testing::CAlistPeer::Focus(*f.pop) = f.pop->GetCA(2);
  f.pop->Breed();
  for (int i : {1, 3}) {
    EXPECT_EQ(f.ca(i).Gettype(), kReversible) << i;
    const std::vector<uint8_t> t = Table(f.ca(i));
    ASSERT_EQ(t.size(), 32u);
    // The father's 8 entries, then the mother's.
    for (int k = 0; k < 32; ++k) EXPECT_EQ(t[k], k < 8 ? 1 : 0) << i << " " << k;
  }
  EXPECT_TRUE(Constant(Table(f.ca(0)), 1));
  EXPECT_TRUE(Constant(Table(f.ca(2)), 0));
  EXPECT_EQ(f.ca(4).Gettype(), kWaveEquation);
}

// Starting from zeros, every 1 in a copy is a flipped entry. Since 51 flips is an odd number,
// repeated hits can never cancel them all, so at least one 1 remains.
TEST(Copymutate, EveryOtherShownCABecomesAMutatedCopyOfTheFocus) {
  PopulationFixture f(200, 150);
  MakeDigital(f.ca(4), kStandard, 1, 8);  // 512 entries, 51 flips
  FillTable(f.ca(4), 0);
  testing::CAlistPeer::Focus(*f.pop) = f.pop->GetCA(4);
  f.pop->Copymutate();
  for (int i = 0; i < 9; ++i) {
    if (i == 4) continue;
    EXPECT_EQ(f.ca(i).Gettype(), kStandard) << i;
    const std::vector<uint8_t> t = Table(f.ca(i));
    ASSERT_EQ(t.size(), 512u) << i;
    const int ones = static_cast<int>(std::count(t.begin(), t.end(), 1));
    EXPECT_GE(ones, 1) << i;
    EXPECT_LE(ones, 51) << i;
    EXPECT_EQ(ones + static_cast<int>(std::count(t.begin(), t.end(), 0)), 512) << i;
  }
  EXPECT_TRUE(Constant(Table(f.ca(4)), 0));
  EXPECT_EQ(f.ca(9).Gettype(), kWaveEquation);
}

TEST(CopyCA, TargetTakesTheSourceTypeAndTable) {
  PopulationFixture f(200, 150);
  MakeDigital(f.ca(0), kReversible, 2, 2);
  FillTable(f.ca(0), 1);
  f.pop->CopyCA(f.pop->GetCA(0), f.pop->GetCA(5));
  EXPECT_EQ(f.ca(5).Gettype(), kReversible);
  EXPECT_TRUE(Constant(Table(f.ca(5)), 1));
  EXPECT_EQ(Table(f.ca(5)).size(), 32u);

  // Onto itself: nothing changes and nothing is drawn.
  rseed(testing::Rng(), 6);
  f.pop->CopyCA(f.pop->GetCA(0), f.pop->GetCA(0));
  EXPECT_EQ(Steps(), 0);
  EXPECT_TRUE(Constant(Table(f.ca(0)), 1));
}

TEST(Randomize, GivesEveryShownCAATypeAndAStartSize) {
  PopulationFixture f(200, 150);
  f.pop->Changecount(36);
  // Scores are set while all 36 CAs are shown, then the count drops to 16. CA 16 is the first
  // hidden one, and its score of 7 and its type must survive Randomize.
  for (int i = 0; i < 36; ++i) testing::CAPeer::Score(f.ca(i)) = 7;
  f.pop->Changecount(16);
  f.pop->Randomize();
  std::set<int> types;
  for (int i = 0; i < 16; ++i) {
    const CA& ca = f.ca(i);
    types.insert(ca.Gettype());
    EXPECT_GE(ca.Gettype(), kStandard);
    EXPECT_LE(ca.Gettype(), kFermiPastaUlam);
    EXPECT_EQ(ca.Getscore(), 0.0) << i;
    if (IsDigital(ca.Gettype())) {
      bool listed = false;
      for (int k = 0; k < 10; ++k) {
        // Radius and states must match at the same index k, because the start sizes are pairs; a
        // radius from one pair with the states of another would not count.
        listed = listed || (ca.Getradius() == StartRadius[k] && ca.Getstates() == StartStates[k]);
      }
      EXPECT_TRUE(listed) << i;
    } else {
      EXPECT_EQ(ca.Getstates(), 256) << i;
    }
  }
  EXPECT_GT(types.size(), 1u);
  EXPECT_EQ(f.ca(16).Getscore(), 7.0);
  EXPECT_EQ(f.ca(16).Gettype(), kWaveEquation);
}

}  // namespace
}  // namespace tivra::testing
