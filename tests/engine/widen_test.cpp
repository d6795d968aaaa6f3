// A CA rebuilt for a wide row of its own: what it keeps, what it draws and
// that the row steps, seeds and layout use the whole width.

#include <gtest/gtest.h>

#include <memory>

#include "engine/ca.h"
#include "engine/ca_testing.h"
#include "engine/calist.h"
#include "engine/random.h"
#include "engine/tick_threads.h"
#include "tests/engine/population_fixture.h"
#include "tests/support/ca_peer.h"
#include "tests/support/test_random.h"

namespace tivra {
namespace {

using RandomState = RandomSource;
RandomState Save() { return testing::Rng(); }
void Restore(const RandomState& s) { testing::Rng() = s; }

// Compares the four multipliers only; intensity and velocity are checked separately. Exact float
// equality is right here, because a copied cell or one rebuilt from the same generator state must
// match to the last bit.
bool SameFactors(const Wavecell& a, const Wavecell& b) {
  return a.friction_multiplier == b.friction_multiplier &&
         a.spring_multiplier == b.spring_multiplier && a.driver_multiplier == b.driver_multiplier &&
         a.frequency_multiplier == b.frequency_multiplier;
}

// The build's draws are taken back whichever source the run uses: the
// philox source's block in hand and its counter come back with it.
class WidenWithEachSource : public ::testing::TestWithParam<RandomKind> {};

TEST_P(WidenWithEachSource, KeepsTheCellsItHadAndDrawsOnlyTheNewOnesInCellOrder) {
  testing::Rng().Seed(GetParam(), 321);
  for (int i = 0; i < 3; ++i) Randomreal(testing::Rng());  // part of a philox block used
  CA ca(nullptr, testing::Rng());
  testing::CAPeer::Rowbuffer(ca)[3][W - 1] = 7;
  testing::CAPeer::Waverowbuffer(ca)[1][W - 1].intensity = 2.5f;
  const Wavecell last0 = testing::CAPeer::Waverowbuffer(ca)[0][W - 1];
  const Wavecell last1 = testing::CAPeer::Waverowbuffer(ca)[1][W - 1];
  const RandomState before = Save();
  constexpr int kExtra = 37;
  ASSERT_TRUE(ca.Widen(W + kExtra));
  const RandomState after = Save();

  EXPECT_EQ(testing::CAPeer::RowWidth(ca), W + kExtra);
  EXPECT_EQ(testing::CAPeer::Rowbuffer(ca)[3][W - 1], 7);
  EXPECT_TRUE(SameFactors(testing::CAPeer::Waverowbuffer(ca)[0][W - 1], last0));
  EXPECT_TRUE(SameFactors(testing::CAPeer::Waverowbuffer(ca)[1][W - 1], last1));
  EXPECT_EQ(testing::CAPeer::Waverowbuffer(ca)[1][W - 1].intensity, 2.5f);
  // The new cells: row 0's first, then row 1's, each as a fresh cell.
  Restore(before);
  for (int row = 0; row < 2; ++row) {
    for (int i = W; i < W + kExtra; ++i) {
      const Wavecell fresh(testing::Rng());
      const Wavecell& got = testing::CAPeer::Waverowbuffer(ca)[row][i];
      EXPECT_TRUE(SameFactors(got, fresh)) << "row " << row << " cell " << i;
      EXPECT_EQ(got.intensity, 0.0f);
      EXPECT_EQ(got.velocity, 0.0f);
    }
  }
  EXPECT_EQ(Save(), after);
  for (int k = 0; k < 16; ++k) EXPECT_EQ(testing::CAPeer::Rowbuffer(ca)[k][W + kExtra - 1], 0) << k;
  EXPECT_EQ(testing::CAPeer::SourceRow(ca),
            testing::CAPeer::Rowbuffer(ca)[testing::CAPeer::Sourcerowindex(ca)].get());
  EXPECT_EQ(testing::CAPeer::WaveTargetRow(ca),
            testing::CAPeer::Waverowbuffer(ca)[testing::CAPeer::Wavetargetindex(ca)].get());
}

INSTANTIATE_TEST_SUITE_P(Sources, WidenWithEachSource,
                         ::testing::Values(RandomKind::kClassic, RandomKind::kPhilox),
                         [](const auto& p) { return std::string(RandomKindName(p.param)); });

TEST(Widen, RefusesNarrowerAndTooWideRowsWithoutDrawing) {
  rseed(testing::Rng(), 5);
  CA ca(nullptr, testing::Rng());
  const RandomState before = Save();
  EXPECT_FALSE(ca.Widen(W - 1));
  EXPECT_FALSE(ca.Widen(kMaxRowWidth + 1));
  EXPECT_TRUE(ca.Widen(W)) << "already that wide";
  EXPECT_EQ(testing::CAPeer::RowWidth(ca), W);
  EXPECT_EQ(Save(), before);
}

TEST(Widen, ZoomedTileSeedAndRowStepSpanTheWholeWidth) {
  constexpr int kWidth = 3 * W;
  testing::PopulationFixture f(kWidth, 120, 8);
  CAlist& p = *f.pop;
  CA& ca = *p.FocusCA();
  ASSERT_TRUE(ca.Widen(kWidth));
  p.Zoom(1);
  p.Locate(kWidth, 120);
  // Width and right edge are both kWidth - 2, so the tile runs from column 1 and leaves one column
  // free on either side.
  EXPECT_EQ(testing::CAPeer::HorzCount(ca), kWidth - 2);
  EXPECT_EQ(testing::CAPeer::Maxx(ca), kWidth - 2);
  testing::MakeDigital(ca, kStandard, 1, 2);
  // The seed reaches the last cell: some random cell beyond W is 1.
  int live_beyond = 0;
  for (int i = W; i < testing::CAPeer::HorzCount(ca); ++i)
    live_beyond += testing::CAPeer::SourceRow(ca)[i];
  EXPECT_GT(live_beyond, 1000);
  // Rule 204 (identity) and wrap: each row equals the last, and every cell
  // is counted.
  for (int c = 0; c < 8; ++c) testing::CAPeer::Lookup(ca)[c] = static_cast<uint8_t>((204 >> c) & 1);
  testing::CAPeer::Wrapflag(ca) = 1;
  // 204 is 11001100 in binary, so lookup entries 2, 3, 6 and 7 are 1: those whose middle bit is
  // set, which keeps each cell's value. The row is copied because stepping moves the source row
  // on.
  std::vector<uint8_t> start(testing::CAPeer::SourceRow(ca),
                             testing::CAPeer::SourceRow(ca) + testing::CAPeer::HorzCount(ca));
  // The total checked at the end covers the three steps alone, so counting has to start from zero
  // here.
  ca.Resetfreq();
  p.SetDrawing(false);
  for (int t = 0; t < 3; ++t) p.Update_and_Show(f.wbm.Window());
  EXPECT_TRUE(std::equal(start.begin(), start.end(), testing::CAPeer::SourceRow(ca)));
  EXPECT_EQ(testing::CAPeer::Cellcount(ca), 3 * int64_t{kWidth - 2});
}

struct SplitCase {
  int type;
  int radius;
  int states;
  bool wrap;
  bool counting;
};

// A widened zoomed CA stepped 40 rows, its rows split over `threads` or not.
struct SplitRun {
  std::vector<uint8_t> row, past;
  std::vector<uint32_t> counts;
  int64_t cellcount;
};
// Builds a new population with the same arguments on every call, so two runs of one case differ
// only in `threads` and the global packing switch.
SplitRun RunSplit(const SplitCase& c, TickThreads* threads) {
  // Odd whatever W is, so the row cannot divide evenly into blocks of a power of two.
  constexpr int kWidth = 2 * W + 333;
  testing::PopulationFixture f(kWidth, 90, 13);
  CAlist& p = *f.pop;
  CA& ca = *p.FocusCA();
  // EXPECT rather than ASSERT, since gtest's ASSERT macros return without a value and cannot be
  // used in a function that returns one.
  EXPECT_TRUE(ca.Widen(kWidth));
  p.Zoom(1);
  p.Locate(kWidth, 90);
  testing::MakeDigital(ca, c.type, c.radius, c.states);
  ca.Setlambda(0.45f);
  testing::CAPeer::Wrapflag(ca) = c.wrap ? 1 : 0;
  ca.Setentropyflag(c.counting ? 1 : 0);
  p.SetDrawing(false);
  p.Update_and_Show(f.wbm.Window(), 40, threads);
  // Everything is copied out, as the fixture and its CA are gone once this returns.
  return {std::vector<uint8_t>(testing::CAPeer::SourceRow(ca),
                               testing::CAPeer::SourceRow(ca) + testing::CAPeer::HorzCount(ca)),
          std::vector<uint8_t>(testing::CAPeer::PastRow(ca),
                               testing::CAPeer::PastRow(ca) + testing::CAPeer::HorzCount(ca)),
          std::vector<uint32_t>(
              testing::CAPeer::Freqlookup(ca).get(),
              testing::CAPeer::Freqlookup(ca).get() + testing::CAPeer::Nabeoptions(ca)),
          testing::CAPeer::Cellcount(ca)};
}

TEST(Widen, SplitAndPackedWideRowsGiveTheByteStepsRowsAndCounts) {
  // The five 2-state cases reach the packed step; the four with more states test the split byte
  // step.
  const SplitCase cases[] = {
      {kStandard, 1, 2, false, true},   {kStandard, 1, 2, true, true},
      {kStandard, 3, 4, true, true},    {kStandard, 6, 2, false, true},
      {kStandard, 1, 16, true, false},  {kReversible, 2, 4, true, true},
      {kReversible, 1, 8, false, true}, {kReversible, 3, 2, true, true},
      {kStandard, 2, 2, true, true},
  };
  TickThreads pool(3);
  for (const SplitCase& c : cases) {
    // The reference: the byte step on one thread (2-state rows would
    // otherwise take the packed step, on one thread or on several).
    ca_step_without_packing = true;
    const SplitRun one = RunSplit(c, nullptr);
    // The switch is global: left on, it would turn the second run, and later tests, into byte
    // steps too.
    ca_step_without_packing = false;
    const SplitRun split = RunSplit(c, &pool);
    const std::string name = std::to_string(c.type) + " r" + std::to_string(c.radius) + " s" +
                             std::to_string(c.states) + (c.wrap ? " wrap" : "");
    EXPECT_EQ(split.row, one.row) << name;
    EXPECT_EQ(split.past, one.past) << name;
    // Compared entry by entry, so a neighbourhood lost or counted twice where two threads' parts
    // meet shows up even if the rows agree.
    EXPECT_EQ(split.counts, one.counts) << name;
    EXPECT_EQ(split.cellcount, one.cellcount) << name;
  }
}

}  // namespace
}  // namespace tivra
