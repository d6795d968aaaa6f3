// Digital rules: the rule table and its lambda edits, the symmetries, and the
// two row steps, including the fast row against the plain sliding loop.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/ca.h"
#include "engine/calist.h"
#include "engine/random.h"
#include "tests/engine/population_fixture.h"
#include "tests/support/ca_peer.h"
#include "tests/support/calist_peer.h"
#include "tests/support/test_random.h"

namespace tivra {
namespace {

// A CA outside any population, made digital with the given size and tile width.
std::unique_ptr<CA> Digital(int type, int radius, int states, int width) {
  auto ca = std::make_unique<CA>(nullptr, testing::Rng());
  ca->Settype(type);
  ca->Changeradiusandstates(radius, states);
  testing::CAPeer::HorzCount(*ca) = static_cast<int16_t>(width);
  return ca;
}

// One generation for a CA without a window. The row function writes the target row and leaves the
// ring where it is; AdvanceRowRing then makes that row the source, so callers read the new cells
// from SourceRow after Step, but from TargetRow after a bare row call.
void Step(CA& ca) {
  if (testing::CAPeer::TypeCa(ca) == kReversible) {
    ca.ReversibleRow();
  } else {
    ca.StandardRow();
  }
  ca.AdvanceRowRing();
}

// Returns a copy, so a snapshot taken before a step keeps its cells when the row ring moves on and
// the slot is written again.
std::vector<uint8_t> Row(const uint8_t* row, int n) { return {row, row + n}; }

// Positions come out in ascending order, so a list compared with the result has to be sorted too.
std::vector<int> Ones(const uint8_t* row, int n) {
  std::vector<int> at;
  for (int i = 0; i < n; ++i) {
    if (row[i] != 0) at.push_back(i);
  }
  return at;
}

void Rule90(CA& ca) {
  // A code for radius 1 and two states holds the left cell in bit 2, the cell itself in bit 1 and
  // the right cell in bit 0. The entry is left XOR right: code 3 (011) gives 0 ^ 1 = 1, code 5
  // (101) gives 1 ^ 1 = 0. These 8 entries are the whole table for this size.
  for (int c = 0; c < 8; ++c)
    testing::CAPeer::Lookup(ca)[c] = static_cast<uint8_t>(((c >> 2) ^ c) & 1);
}

// --- the plain loop, as the row step is defined --------------------------

void PlainRow(CA& ca) {
  // Reference row: one code slides over the tile, a cell entering at the low bits for each step to
  // the right, and every cell goes through put. The tile must be at least 2 * r + 1 cells wide, or
  // the opening code and the two loops would no longer cover the cells properly. The source and
  // target slots are not advanced here.
  const int n = testing::CAPeer::HorzCount(ca);
  const int r = testing::CAPeer::Radius(ca);
  const int sb = testing::CAPeer::Statebits(ca);
  const int s = testing::CAPeer::States(ca);
  const uint8_t* src = testing::CAPeer::SourceRow(ca);
  // Writes one cell and counts its code. A reversible cell is the table entry minus the past cell
  // modulo s; adding s first keeps the difference from going negative, and the mask replaces the
  // modulo because s is a power of two. With entry 1, past 3 and s = 4 this is (1 + 4 - 3) & 3 =
  // 2. The counts use the code, not the new state, so they are the same for both types.
  auto put = [&](int i, unsigned code) {
    const uint8_t next = testing::CAPeer::Lookup(ca)[code];
    testing::CAPeer::TargetRow(ca)[i] =
        testing::CAPeer::TypeCa(ca) == kReversible
            ? static_cast<uint8_t>((next + s - testing::CAPeer::PastRow(ca)[i]) & (s - 1))
            : next;
    if (testing::CAPeer::Entropyflag(ca)) {
      testing::CAPeer::Cellcount(ca) += 1;
      testing::CAPeer::Freqlookup(ca)[code] += 1;
    }
  };
  unsigned code = 0;
  if (testing::CAPeer::Wrapflag(ca)) {
    // On a ring the r cells to the left of cell 0 are the last r of the tile. On an open tile this
    // loop is skipped and their bits stay 0, as if dead cells lay outside.
    for (int j = n - r; j < n; ++j) code = (code | src[j]) << sb;
  }
  // Each cell is added before the shift, which leaves the low bits free for the next one; src[r]
  // then fills them without a shift. For the ring 1 0 0 0 1 with r = 1 and two states, cell 4
  // gives 2, cell 0 makes it (2 | 1) << 1 = 6, and cell 1 adds 0, so cell 0 has code 6 (110).
  for (int j = 0; j < r; ++j) code = (code | src[j]) << sb;
  code |= src[r];
  put(0, code);
  for (int i = 1; i <= n - r - 1; ++i) {
    // The mask drops the cell that leaves on the left; without it the code would grow past the
    // table. Continuing from code 6 with three bits, 6 << 1 = 12, 12 & 7 = 4, and a 0 entering on
    // the right leaves 4 (100) for cell 1.
    code = ((code << sb) & testing::CAPeer::Mask(ca)) | src[i + r];
    put(i, code);
  }
  // The last r cells look past the right edge. The index i + r - n starts at 0 for i = n - r, so a
  // ring continues with the first cells, while an open tile shifts in zeros. Cells at or beyond n
  // are not read in either mode.
  for (int i = n - r; i <= n - 1; ++i) {
    code = (code << sb) & testing::CAPeer::Mask(ca);
    if (testing::CAPeer::Wrapflag(ca)) code |= src[i + r - n];
    put(i, code);
  }
  // A reversible row also moves the past row on by one of the 16 slots. The index and the row
  // pointer are separate fields, so both have to change together. This comes after the last put,
  // since each cell still needs the old past row.
  if (testing::CAPeer::TypeCa(ca) == kReversible) {
    testing::CAPeer::Pastrowindex(ca) =
        static_cast<uint8_t>((testing::CAPeer::Pastrowindex(ca) + 1) % 16);
    testing::CAPeer::PastRow(ca) =
        testing::CAPeer::Rowbuffer(ca)[testing::CAPeer::Pastrowindex(ca)].get();
  }
}

// --- rule 90 -------------------------------------------------------------

struct Rule90Case {
  const char* name;
  int width;
  uint8_t wrap;
  int seed_cell;
  // Cells expected to be 1 after one step, in ascending order.
  std::vector<int> next_ones;
};

class Rule90Test : public ::testing::TestWithParam<Rule90Case> {};

TEST_P(Rule90Test, SingleCellSpreadsToItsNeighbours) {
  const Rule90Case& c = GetParam();
  auto ca = Digital(kStandard, 1, 2, c.width);
  Rule90(*ca);
  ca->Setwrapflag(c.wrap);
  // Clears the full buffer and not just the tile, so the seed is the one live cell whatever the
  // row held before.
  std::fill_n(testing::CAPeer::SourceRow(*ca), W, 0);
  testing::CAPeer::SourceRow(*ca)[c.seed_cell] = 1;
  ca->Resetfreq();
  ca->StandardRow();
  EXPECT_EQ(Ones(testing::CAPeer::TargetRow(*ca), c.width), c.next_ones);
  // Quiet cells count as well: a row adds its full width to the cell count, not the number of live
  // cells.
  EXPECT_EQ(testing::CAPeer::Cellcount(*ca), c.width);
}

// At an open edge the missing neighbour is 0, so a seed at cell 0 lights cell 1 alone, while the
// ring also lights cell 100. On the ring of 3 both other cells are neighbours of cell 0, and cell
// 0 itself sees 0 on both sides and goes out.
INSTANTIATE_TEST_SUITE_P(Cases, Rule90Test,
                         ::testing::Values(Rule90Case{"LeftEdgeOpen", 101, 0, 0, {1}},
                                           Rule90Case{"LeftEdgeRing", 101, 1, 0, {1, 100}},
                                           Rule90Case{"RightEdgeOpen", 101, 0, 100, {99}},
                                           Rule90Case{"RightEdgeRing", 101, 1, 100, {0, 99}},
                                           Rule90Case{"NarrowestRing", 3, 1, 0, {1, 2}},
                                           Rule90Case{"MiddleWide", 1000, 0, 500, {499, 501}}),
                         [](const auto& tp) { return std::string(tp.param.name); });

// From a single middle cell rule 90 draws Pascal's triangle modulo 2, on
// every path through the row (the fast parts and the plain ends).
TEST(Rule90, SierpinskiFromTheMiddle) {
  // In 40 rows the pattern spreads 40 cells to each side of the middle, from 24 to 104 at width
  // 129. It does not reach an edge, so both ring modes must draw the same picture.
  for (int width : {129, 1001}) {
    for (uint8_t wrap : {0, 1}) {
      SCOPED_TRACE("width " + std::to_string(width) + " wrap " + std::to_string(wrap));
      auto ca = Digital(kStandard, 1, 2, width);
      Rule90(*ca);
      ca->Setwrapflag(wrap);
      std::fill_n(testing::CAPeer::SourceRow(*ca), W, 0);
      const int mid = width / 2;
      testing::CAPeer::SourceRow(*ca)[mid] = 1;
      std::vector<int> pascal = {1};
      for (int t = 1; t <= 40; ++t) {
        Step(*ca);
        // The outer entries stay 1 and each inner one is the XOR of the two above it: {1, 1} gives
        // {1, 0, 1}, and that gives {1, 1, 1, 1}.
        std::vector<int> next(pascal.size() + 1, 1);
        for (size_t k = 1; k < pascal.size(); ++k) next[k] = pascal[k - 1] ^ pascal[k];
        pascal = next;
        std::vector<uint8_t> expected(width, 0);
        // Entries of row t lie two cells apart, and the cells between them are 0. For t = 2 and
        // mid = 64 the entries 1, 0, 1 land on cells 62, 64 and 66.
        for (int k = 0; k <= t; ++k) expected[mid - t + 2 * k] = static_cast<uint8_t>(pascal[k]);
        ASSERT_EQ(Row(testing::CAPeer::SourceRow(*ca), width), expected) << "row " << t;
      }
    }
  }
}

// --- codes --------------------------------------------------------------

// Radius 3 with 4 states: cell i-3 sits in bits 12-13, cell i+3 in bits 0-1.
TEST(Codes, RadiusThreeFourStatesBitGroups) {
  const int n = 200;
  const int p = 100;
  auto ca = Digital(kStandard, 3, 4, n);
  // Seven cells of two bits each make a 14-bit code, so there are 2^14 entries and the mask is one
  // less.
  EXPECT_EQ(testing::CAPeer::Nabeoptions(*ca), 16384);
  EXPECT_EQ(testing::CAPeer::Mask(*ca), 16383);
  std::fill_n(testing::CAPeer::Lookup(*ca).get(), 16384, 0);
  testing::CAPeer::Lookup(*ca)[3 << 12] = 1;  // only cell i-3 in state 3
  testing::CAPeer::Lookup(*ca)[3] = 2;        // only cell i+3 in state 3
  std::fill_n(testing::CAPeer::SourceRow(*ca), W, 0);
  testing::CAPeer::SourceRow(*ca)[p] = 3;
  ca->Resetfreq();
  ca->StandardRow();
  std::vector<uint8_t> expected(n, 0);
  // The sides swap when seen from the live cell: cell 103 has cell 100 as its i-3, reads entry 3
  // << 12 and becomes 1, while cell 97 has it as its i+3 and becomes 2.
  expected[p + 3] = 1;
  expected[p - 3] = 2;
  EXPECT_EQ(Row(testing::CAPeer::TargetRow(*ca), n), expected);
  // The seven cells 97 to 103 each see the live cell in a different bit group, so each of these
  // codes occurs once. The other n - 7 cells see zeros and count under code 0.
  for (int m = 0; m <= 6; ++m)
    EXPECT_EQ(testing::CAPeer::Freqlookup(*ca)[3 << (2 * m)], 1u) << "group " << m;
  EXPECT_EQ(testing::CAPeer::Freqlookup(*ca)[0], static_cast<uint32_t>(n - 7));
}

// --- the fast row against the plain loop ---------------------------------

struct Size {
  // The states in kSizes are powers of two, which the masks with states - 1 in these tests depend
  // on. A code takes (2 * radius + 1) times the bits of one state, at most 14 bits, for radius 3
  // with 4 states.
  int radius;
  int states;
};

// Rows 0 to 10 of the presets: every accepted digital size.
const Size kSizes[] = {{1, 2}, {1, 4}, {1, 8}, {1, 16}, {2, 2}, {2, 4},
                       {3, 2}, {3, 4}, {4, 2}, {5, 2},  {6, 2}};

class FastRowTest : public ::testing::TestWithParam<std::tuple<int, Size>> {};

// Random tables and rows, both ring modes, widths from the narrowest tile a
// neighbourhood fits to the full row; two rows in a row, so that counts left
// over from one row would show in the next. Sparse rows (nearly all cells 0)
// make the second row count the way a row after a quiet one does.
TEST_P(FastRowTest, EqualsThePlainLoop) {
  const auto [type, size] = GetParam();
  const int narrow = 2 * size.radius + 1;
  const int widths[] = {narrow, narrow + 1, narrow + 2, 37, 64, 65, 127, 211, 1000, 1001, 4095, W};
  rseed(testing::Rng(), 777);
  auto fast = Digital(type, size.radius, size.states, W);
  auto plain = Digital(type, size.radius, size.states, W);
  for (float lambda : {0.1f, 0.5f, 0.9f}) {
    fast->Setlambda(lambda);
    fast->Lambdalookup();
    std::memcpy(testing::CAPeer::Lookup(*plain).get(), testing::CAPeer::Lookup(*fast).get(),
                kLookupSize);
    for (int width : widths) {
      for (const auto& [wrap, sparse] : {std::pair{0, false}, {1, false}, {0, true}, {1, true}}) {
        SCOPED_TRACE("lambda " + std::to_string(lambda) + " width " + std::to_string(width) +
                     " wrap " + std::to_string(wrap) + (sparse ? " sparse" : ""));
        for (CA* ca : {fast.get(), plain.get()}) {
          testing::CAPeer::HorzCount(*ca) = static_cast<int16_t>(width);
          ca->Setwrapflag(wrap);
        }
        fast->Seed();
        plain->Seed();
        for (int slot = 0; slot < 16; ++slot) {
          // The same random rows in both, and a marker past the tile's end.
          for (int i = 0; i < W; ++i) {
            const bool zero = sparse && Random(testing::Rng(), 256) != 0;
            testing::CAPeer::Rowbuffer(*fast)[slot][i] = static_cast<uint8_t>(
                i >= width ? 0xA5
                : zero     ? 0
                           : Random(testing::Rng(), static_cast<uint16_t>(size.states)));
          }
          std::memcpy(testing::CAPeer::Rowbuffer(*plain)[slot].get(),
                      testing::CAPeer::Rowbuffer(*fast)[slot].get(), W);
        }
        fast->Resetfreq();
        plain->Resetfreq();
        for (int step = 0; step < 2; ++step) {
          if (type == kReversible) {
            fast->ReversibleRow();
          } else {
            fast->StandardRow();
          }
          PlainRow(*plain);
          ASSERT_EQ(Row(testing::CAPeer::TargetRow(*fast), W),
                    Row(testing::CAPeer::TargetRow(*plain), W))
              << "step " << step;
          ASSERT_EQ(testing::CAPeer::Cellcount(*fast), testing::CAPeer::Cellcount(*plain));
          ASSERT_EQ(0, std::memcmp(testing::CAPeer::Freqlookup(*fast).get(),
                                   testing::CAPeer::Freqlookup(*plain).get(),
                                   sizeof(uint32_t) * kLookupSize));
          ASSERT_EQ(testing::CAPeer::Pastrowindex(*fast), testing::CAPeer::Pastrowindex(*plain));
          fast->AdvanceRowRing();
          plain->AdvanceRowRing();
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AllSizes, FastRowTest,
                         ::testing::Combine(::testing::Values(int{kStandard}, int{kReversible}),
                                            ::testing::ValuesIn(kSizes)),
                         [](const auto& tp) {
                           // Builds names such as StandardR1S2. GoogleTest needs them unique and
                           // made of letters, digits and underscores, so type, radius and states
                           // are all spelled out.
                           const Size s = std::get<1>(tp.param);
                           return std::string(std::get<0>(tp.param) == kStandard ? "Standard"
                                                                                 : "Reversible") +
                                  "R" + std::to_string(s.radius) + "S" + std::to_string(s.states);
                         });

// Cell values outside the states (a damaged row) still give codes inside the
// table: the step reads and counts nothing beyond the used entries.
TEST(FastRow, OutOfRangeCellsStayInsideTheTable) {
  for (const Size size : kSizes) {
    auto ca = Digital(kStandard, size.radius, size.states, 1000);
    ca->Setwrapflag(1);
    std::fill_n(testing::CAPeer::SourceRow(*ca), W, 0xFF);
    // Entries beyond the used part hold 0x77, which is 119 and above every state count here, so a
    // single read from there fails the check on the new row.
    std::fill_n(testing::CAPeer::Lookup(*ca).get() + testing::CAPeer::Nabeoptions(*ca),
                kLookupSize - testing::CAPeer::Nabeoptions(*ca), 0x77);
    ca->Resetfreq();
    // Clears the counts past the used entries by hand, so the sum over the whole table starts at
    // zero however far Resetfreq reaches.
    std::fill_n(testing::CAPeer::Freqlookup(*ca).get() + testing::CAPeer::Nabeoptions(*ca),
                kLookupSize - testing::CAPeer::Nabeoptions(*ca), 0u);
    ca->StandardRow();
    for (int i = 0; i < 1000; ++i)
      ASSERT_LT(testing::CAPeer::TargetRow(*ca)[i], testing::CAPeer::States(*ca)) << i;
    uint64_t sum = 0;
    for (int c = 0; c < kLookupSize; ++c) sum += testing::CAPeer::Freqlookup(*ca)[c];
    EXPECT_EQ(sum, 1000u);
    // Cells of all one bits on a ring give the code with every bit set, which is the mask itself:
    // 7 for radius 1 with two states. With 1000 counts here and 1000 in the whole table, no other
    // entry was counted.
    EXPECT_EQ(testing::CAPeer::Freqlookup(*ca)[testing::CAPeer::Mask(*ca)], 1000u);
  }
}

TEST(FastRow, EntropyFlagClearCountsNothing) {
  // Width 5 is the narrowest tile for radius 2, so the flag is checked both on a row that is
  // nearly all edges and on a long one.
  for (const int width : {5, 1000}) {
    auto ca = Digital(kStandard, 2, 4, width);
    ca->Seed();
    ca->Setentropyflag(0);
    // The counters get values that would show a clearing as well as an increment. They are written
    // after Seed and Setentropyflag, so anything those calls do to the counts has no effect on the
    // check.
    testing::CAPeer::Cellcount(*ca) = 17;
    for (int c = 0; c < kLookupSize; ++c)
      testing::CAPeer::Freqlookup(*ca)[c] = static_cast<uint32_t>(c);
    ca->StandardRow();
    EXPECT_EQ(testing::CAPeer::Cellcount(*ca), 17);
    for (int c = 0; c < kLookupSize; ++c)
      ASSERT_EQ(testing::CAPeer::Freqlookup(*ca)[c], static_cast<uint32_t>(c));
  }
}

// A tile narrower than a neighbourhood is left as it is: no row, no count,
// no generator step, no drawing and no ring advance.
TEST(NarrowTile, IsNotUpdated) {
  testing::PopulationFixture world;
  CA& ca = world.ca(0);
  struct Case {
    int type, radius, states, width;
  };
  // The first three widths are 2 * radius, one cell short of a neighbourhood; the others are zero
  // and negative, which a loop bound or an unsigned conversion could mishandle.
  const Case cases[] = {{kStandard, 1, 2, 2}, {kStandard, 3, 4, 6},   {kReversible, 6, 2, 12},
                        {kStandard, 1, 2, 0}, {kReversible, 1, 4, 0}, {kStandard, 2, 2, -3}};
  for (const Case& c : cases) {
    SCOPED_TRACE("radius " + std::to_string(c.radius) + " width " + std::to_string(c.width));
    testing::MakeDigital(ca, c.type, c.radius, c.states);
    ca.Setgeneratorflag(1);
    testing::CAPeer::HorzCount(ca) = static_cast<int16_t>(c.width);
    // These cases have 2 or 4 states, so no rule result equals 0x5A, and finding W of them
    // afterwards shows that no cell was written.
    std::fill_n(testing::CAPeer::TargetRow(ca), W, 0x5A);
    const uint8_t source = testing::CAPeer::Sourcerowindex(ca),
                  past = testing::CAPeer::Pastrowindex(ca);
    const float generator_time = testing::CAPeer::GeneratorPtr(ca)->time;
    ca.Resetfreq();
    ca.Update(world.wbm.Window());
    EXPECT_EQ(testing::CAPeer::Sourcerowindex(ca), source);
    EXPECT_EQ(testing::CAPeer::Pastrowindex(ca), past);
    EXPECT_EQ(testing::CAPeer::Cellcount(ca), 0);
    EXPECT_EQ(testing::CAPeer::GeneratorPtr(ca)->time, generator_time);
    EXPECT_EQ(std::count(testing::CAPeer::TargetRow(ca), testing::CAPeer::TargetRow(ca) + W, 0x5A),
              W);
  }
}

// --- the reversible rule -------------------------------------------------

struct ModuloCase {
  // expected is (entry - past) modulo states. For 16 states, entry 0 and past 5 it is -5 + 16 =
  // 11.
  int radius, states, entry, past, expected;
};

class ReversibleModulo : public ::testing::TestWithParam<ModuloCase> {};

TEST_P(ReversibleModulo, TableMinusPastModuloStates) {
  const ModuloCase& c = GetParam();
  for (const int width : {7, 1000}) {
    auto ca = Digital(kReversible, c.radius, c.states, width);
    ca->Seed();
    // With the same entry under every code the source cells have no influence, so the whole row
    // must come out as one value, edges included.
    std::fill_n(testing::CAPeer::Lookup(*ca).get(), testing::CAPeer::Nabeoptions(*ca),
                static_cast<uint8_t>(c.entry));
    std::fill_n(testing::CAPeer::PastRow(*ca), W, static_cast<uint8_t>(c.past));
    const uint8_t past_index = testing::CAPeer::Pastrowindex(*ca);
    ca->ReversibleRow();
    EXPECT_EQ(Row(testing::CAPeer::TargetRow(*ca), width), std::vector<uint8_t>(width, c.expected));
    EXPECT_EQ(testing::CAPeer::Pastrowindex(*ca), (past_index + 1) % 16);
    // The index and the pointer are stored apart, so the pointer is checked against the slot that
    // the new index names.
    EXPECT_EQ(testing::CAPeer::PastRow(*ca),
              testing::CAPeer::Rowbuffer(*ca)[testing::CAPeer::Pastrowindex(*ca)].get());
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReversibleModulo,
                         ::testing::Values(ModuloCase{1, 4, 1, 3, 2}, ModuloCase{1, 4, 3, 1, 2},
                                           ModuloCase{1, 2, 1, 1, 0}, ModuloCase{1, 16, 0, 5, 11},
                                           ModuloCase{2, 4, 0, 0, 0}, ModuloCase{1, 8, 7, 0, 7}));

// Reverse, k steps, Reverse and k more steps: back at the start.
TEST(Reverse, RunsBackToTheStart) {
  struct Case {
    int radius, states, width, steps;
    uint8_t wrap;
  };
  const Case cases[] = {{1, 2, 101, 1, 1},
                        {1, 2, 101, 16, 0},
                        {2, 4, 1000, 37, 1},
                        {3, 4, 211, 5, 0},
                        {1, 16, 64, 100, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE("radius " + std::to_string(c.radius) + " steps " + std::to_string(c.steps));
    rseed(testing::Rng(), 99);
    auto ca = Digital(kReversible, c.radius, c.states, c.width);
    ca->Setwrapflag(c.wrap);
    ca->Seed();
    const auto source = Row(testing::CAPeer::SourceRow(*ca), c.width);
    const auto past = Row(testing::CAPeer::PastRow(*ca), c.width);
    ca->Reverse();
    EXPECT_EQ(Row(testing::CAPeer::SourceRow(*ca), c.width), past);
    for (int k = 0; k < c.steps; ++k) Step(*ca);
    ca->Reverse();
    for (int k = 0; k < c.steps; ++k) Step(*ca);
    EXPECT_EQ(Row(testing::CAPeer::SourceRow(*ca), c.width), source);
    EXPECT_EQ(Row(testing::CAPeer::PastRow(*ca), c.width), past);
  }
}

TEST(Reverse, LeavesOtherTypesAlone) {
  auto ca = Digital(kStandard, 1, 2, 50);
  ca->Seed();
  const auto source = Row(testing::CAPeer::SourceRow(*ca), 50);
  const auto past = Row(testing::CAPeer::PastRow(*ca), 50);
  ca->Reverse();
  EXPECT_EQ(Row(testing::CAPeer::SourceRow(*ca), 50), source);
  EXPECT_EQ(Row(testing::CAPeer::PastRow(*ca), 50), past);
}

// --- the rule table --------------------------------------------------------

// The stated draw order: one Randomreal per code and one Random per active
// entry, interleaved; then the nine parameters in their own order.
TEST(Lambdalookup, DrawsInTheStatedOrder) {
  auto ca = Digital(kStandard, 2, 4, 100);
  testing::CAPeer::Lambda(*ca) = 0.45;
  rseed(testing::Rng(), 321);
  ca->Lambdalookup();
  const RandomSource after = testing::Rng();
  rseed(testing::Rng(), 321);
  for (int c = 0; c < testing::CAPeer::Nabeoptions(*ca); ++c) {
    const float r = Randomreal(testing::Rng());
    const int expected = r >= 0.45 ? 0 : Random(testing::Rng(), 3) + 1;
    ASSERT_EQ(testing::CAPeer::Lookup(*ca)[c], expected) << c;
  }
  EXPECT_EQ(ca->time_step, static_cast<float>(0.5 * Randomreal(testing::Rng()) + 0.0001));
  Randomreal(testing::Rng());  // space_step's draw; the step itself follows from time_step
  EXPECT_EQ(ca->mass, static_cast<float>(5.0 * Randomreal(testing::Rng()) + 0.1));
  EXPECT_EQ(ca->friction_multiplier, static_cast<float>(0.5 * Randomreal(testing::Rng())));
  EXPECT_EQ(ca->spring_multiplier, static_cast<float>(5.0 * Randomreal(testing::Rng()) + 0.1));
  EXPECT_EQ(ca->frequency_multiplier, static_cast<float>(10.0 * Randomreal(testing::Rng()) + 1.0));
  const float mi = static_cast<float>(498.0 * Randomreal(testing::Rng()) + 2.0);
  EXPECT_EQ(ca->max_intensity, mi);
  EXPECT_EQ(ca->driver_multiplier,
            static_cast<float>(Randomreal(testing::Rng()) * (mi / 2.0) + mi / 4.0));
  EXPECT_EQ(ca->max_velocity, static_cast<float>(99.0 * Randomreal(testing::Rng()) + 1.0));
  EXPECT_EQ(testing::Rng(), after);
}

TEST(Lambdalookup, EntriesStayWithinTheStates) {
  struct Case {
    int radius, states;
    double lambda;
  };
  const Case cases[] = {{4, 2, 0.3}, {1, 16, 0.3}, {3, 4, 0.9}, {6, 2, 0.1}};
  for (const Case& c : cases) {
    SCOPED_TRACE("states " + std::to_string(c.states));
    rseed(testing::Rng(), 5);
    auto ca = Digital(kStandard, c.radius, c.states, 100);
    testing::CAPeer::Lambda(*ca) = c.lambda;
    testing::CAPeer::Cellcount(*ca) = 9;
    testing::CAPeer::Freqlookup(*ca)[1] = 4;
    ca->Lambdalookup();
    std::vector<int> seen(c.states, 0);
    for (int i = 0; i < testing::CAPeer::Nabeoptions(*ca); ++i) {
      ASSERT_LT(testing::CAPeer::Lookup(*ca)[i], c.states);
      ++seen[testing::CAPeer::Lookup(*ca)[i]];
    }
    // Every active state turns up, and the active share is near lambda.
    for (int s = 1; s < c.states; ++s) EXPECT_GT(seen[s], 0) << "state " << s;
    const double active = 1.0 - static_cast<double>(seen[0]) / testing::CAPeer::Nabeoptions(*ca);
    EXPECT_DOUBLE_EQ(testing::CAPeer::ActualLambda(*ca), active);
    EXPECT_NEAR(active, c.lambda, 0.06);
    EXPECT_EQ(testing::CAPeer::Cellcount(*ca), 0);
    EXPECT_EQ(testing::CAPeer::Freqlookup(*ca)[1], 0u);
  }
}

TEST(Lambdalookup, RefreshesThePanelsOnlyForTheFocus) {
  testing::PopulationFixture world;
  for (int i : {0, 1}) {
    CA& ca = world.ca(i);
    testing::MakeDigital(ca, kStandard, 1, 2);
    // Takes any request left by the setup, so the check below sees just what Lambdalookup itself
    // asks for.
    world.host.TakePanelRefresh();
    ca.Lambdalookup();
    EXPECT_EQ(world.host.PanelRefreshRequested(), world.pop->FocusCA() == &ca) << "CA " << i;
  }
}

// --- moving lambda ----------------------------------------------------------

struct LambdaCase {
  const char* name;
  double start;
  bool set;  // Setlambda(value) instead of Changelambda(value)
  float value;
  double lambda;  // the new lambda
  bool raises;    // only zero entries may change, one draw each
};

class LambdaMoves : public ::testing::TestWithParam<LambdaCase> {};

TEST_P(LambdaMoves, EditOnlyTheEntriesOfTheirBranch) {
  const LambdaCase& c = GetParam();
  rseed(testing::Rng(), 1234);
  auto ca = Digital(kStandard, 2, 4, 100);
  testing::CAPeer::Lambda(*ca) = c.start;
  ca->Lambdalookup();
  const std::vector<uint8_t> before(
      testing::CAPeer::Lookup(*ca).get(),
      testing::CAPeer::Lookup(*ca).get() + testing::CAPeer::Nabeoptions(*ca));
  testing::CAPeer::Cellcount(*ca) = 5;
  if (c.set) {
    ca->Setlambda(c.value);
  } else {
    ca->Changelambda(c.value);
  }
  EXPECT_DOUBLE_EQ(testing::CAPeer::Lambda(*ca), c.lambda);
  int changed = 0;
  for (int i = 0; i < testing::CAPeer::Nabeoptions(*ca); ++i) {
    if (testing::CAPeer::Lookup(*ca)[i] == before[i]) continue;
    ++changed;
    EXPECT_EQ(before[i] == 0, c.raises) << "entry " << i;
    ASSERT_LT(testing::CAPeer::Lookup(*ca)[i], 4);
  }
  EXPECT_GT(changed, 0);
  int active = 0;
  for (int i = 0; i < testing::CAPeer::Nabeoptions(*ca); ++i)
    active += testing::CAPeer::Lookup(*ca)[i] != 0;
  EXPECT_DOUBLE_EQ(testing::CAPeer::ActualLambda(*ca),
                   static_cast<double>(active) / testing::CAPeer::Nabeoptions(*ca));
  EXPECT_EQ(testing::CAPeer::Cellcount(*ca), 0);
}

// Results are held between 0.1 and 0.9: 0.3 - 1.0 ends at 0.1 and 0.3 + 1.0 at 0.9. The values
// written as double{0.6f} are widened floats, since the setters take a float and 0.6f differs from
// the double 0.6 by more than EXPECT_DOUBLE_EQ allows.
INSTANTIATE_TEST_SUITE_P(
    Cases, LambdaMoves,
    ::testing::Values(LambdaCase{"ChangeUp", 0.3, false, 0.05f, 0.3 + double{0.05f}, true},
                      LambdaCase{"ChangeDownToFloor", 0.3, false, -1.0f, 0.1, false},
                      LambdaCase{"ChangeUpToCeiling", 0.3, false, 1.0f, 0.9, true},
                      LambdaCase{"SetHigher", 0.3, true, 0.6f, double{0.6f}, true},
                      LambdaCase{"SetLower", 0.6, true, 0.2f, double{0.2f}, false},
                      LambdaCase{"SetBelowFloor", 0.6, true, 0.01f, 0.1, false}),
    [](const auto& tp) { return std::string(tp.param.name); });

// Setlambda with the value lambda holds takes the lowering branch with flip
// probability 0: one draw per active entry and no change.
TEST(LambdaMoves, SetToTheCurrentValueDrawsOncePerActiveEntry) {
  rseed(testing::Rng(), 42);
  auto ca = Digital(kStandard, 1, 16, 100);
  testing::CAPeer::Lambda(*ca) = 0.4f;
  ca->Lambdalookup();
  const std::vector<uint8_t> before(
      testing::CAPeer::Lookup(*ca).get(),
      testing::CAPeer::Lookup(*ca).get() + testing::CAPeer::Nabeoptions(*ca));
  const int active = static_cast<int>(
      std::count_if(before.begin(), before.end(), [](uint8_t e) { return e != 0; }));
  const RandomSource before_draws = testing::Rng();
  ca->Setlambda(ca->Getlambda());
  EXPECT_EQ(
      std::vector<uint8_t>(testing::CAPeer::Lookup(*ca).get(),
                           testing::CAPeer::Lookup(*ca).get() + testing::CAPeer::Nabeoptions(*ca)),
      before);
  const RandomSource after_draws = testing::Rng();
  testing::Rng() = before_draws;
  for (int i = 0; i < active; ++i) Randomreal(testing::Rng());
  EXPECT_EQ(after_draws, testing::Rng());
}

// --- symmetry ------------------------------------------------------------------

TEST(Symmetrize, RadiusOneTwoStatesTakesTheSmallerCodesEntry) {
  auto ca = Digital(kStandard, 1, 2, 50);
  // The two mirror pairs differ in opposite directions, 1 and 0 for codes 1 and 4, 0 and 1 for
  // codes 3 and 6, so neither taking the larger entry nor the larger code's entry would pass.
  const uint8_t table[8] = {1, 1, 0, 0, 0, 1, 1, 0};
  std::copy(table, table + 8, testing::CAPeer::Lookup(*ca).get());
  testing::CAPeer::Cellcount(*ca) = 3;
  ca->Symmetrize();
  // 1 (001) gives its entry to 4 (100), 3 (011) to 6 (110); 0, 2, 5, 7 keep theirs.
  const uint8_t expected[8] = {1, 1, 0, 0, 1, 1, 0, 0};
  EXPECT_EQ(std::vector<uint8_t>(testing::CAPeer::Lookup(*ca).get(),
                                 testing::CAPeer::Lookup(*ca).get() + 8),
            std::vector<uint8_t>(expected, expected + 8));
  // Unlike the lambda edits, Symmetrize leaves the cell count as it was.
  EXPECT_EQ(testing::CAPeer::Cellcount(*ca), 3);
}

TEST(Symmetrize, MirrorPairsAgreeForEverySize) {
  for (const Size size : kSizes) {
    SCOPED_TRACE("radius " + std::to_string(size.radius) + " states " +
                 std::to_string(size.states));
    auto ca = Digital(kReversible, size.radius, size.states, 50);
    const std::vector<uint8_t> before(
        testing::CAPeer::Lookup(*ca).get(),
        testing::CAPeer::Lookup(*ca).get() + testing::CAPeer::Nabeoptions(*ca));
    ca->Symmetrize();
    for (int i = 0; i < testing::CAPeer::Nabeoptions(*ca); ++i) {
      // Takes the cells off the low end of the code one by one and appends each to the mirror,
      // which reverses their order. For radius 1 and two states code 6 (110) yields 0, 1, 1 and
      // the mirror 3 (011), so entry 6 must equal the old entry 3. A code that is its own mirror
      // keeps its entry.
      int mirror = 0;
      for (int k = 0, rest = i; k < testing::CAPeer::Nabesize(*ca);
           ++k, rest >>= testing::CAPeer::Statebits(*ca)) {
        mirror = mirror * size.states + (rest & (size.states - 1));
      }
      ASSERT_EQ(testing::CAPeer::Lookup(*ca)[i], before[std::min(i, mirror)]) << "code " << i;
    }
  }
}

// --- the full row steps -------------------------------------------------------

// The generator drives cell 1 after the rule wrote the row, and Show then
// makes the row the source.
TEST(RowStep, GeneratorThenShow) {
  testing::PopulationFixture world;
  CA& ca = world.ca(0);
  for (int type : {int{kStandard}, int{kReversible}}) {
    testing::MakeDigital(ca, type, 1, 2);
    // With every entry 1 the rule alone would make every cell 1. A 0 at cell 1 between two ones
    // can then come only from the generator, written after the rule.
    testing::FillTable(ca, 1);
    // Switching the flag off first makes the second pass of the loop start the generator afresh
    // too, instead of going on from the time the first pass left.
    ca.Setgeneratorflag(0);
    ca.Setgeneratorflag(1);  // zero seed, generator phase 0
    // The reversible rule subtracts the past row, so it has to be zero for both types to give 1.
    std::fill_n(testing::CAPeer::PastRow(ca), W, 0);
    const uint8_t target = testing::CAPeer::Targetrowindex(ca);
    ca.Update(world.wbm.Window());
    EXPECT_EQ(testing::CAPeer::Sourcerowindex(ca), target);
    EXPECT_EQ(testing::CAPeer::SourceRow(ca)[0], 1);
    EXPECT_EQ(testing::CAPeer::SourceRow(ca)[1], 0);  // sin(0): state 0
    EXPECT_EQ(testing::CAPeer::SourceRow(ca)[2], 1);
    // The time moves on by one step after the cell was set, which is why the cell still shows
    // phase 0.
    EXPECT_FLOAT_EQ(testing::CAPeer::GeneratorPtr(ca)->time, ca.time_step);
  }
}

// With breeding cycle 600 and a tile of 210 cells the window closes on the
// 601st row after the counts were cleared (126210 > 126000), not earlier.
TEST(RowStep, WindowClosesAfterBreedcyclePlusOneRows) {
  testing::PopulationFixture world;
  CA& ca = world.ca(0);
  testing::MakeDigital(ca, kStandard, 1, 2);
  testing::CAPeer::HorzCount(ca) = 210;
  testing::CAlistPeer::Breedcycle(*world.pop) = 600;
  ca.Seed();
  // Entropy is not negative, so -1 marks that no window has closed yet.
  testing::CAPeer::Entropy(ca) = -1;
  for (int row = 1; row <= 600; ++row) ca.Update(world.wbm.Window());
  // 600 rows of 210 cells make exactly 126000, the limit itself. The window closes when the count
  // exceeds it, so one more row is needed, and that row's cells are cleared with the rest.
  EXPECT_EQ(testing::CAPeer::Cellcount(ca), 126000);
  EXPECT_EQ(testing::CAPeer::Entropy(ca), -1);
  ca.Update(world.wbm.Window());
  EXPECT_EQ(testing::CAPeer::Cellcount(ca), 0);
  EXPECT_GE(testing::CAPeer::Entropy(ca), 0.0);
}

}  // namespace
}  // namespace tivra
