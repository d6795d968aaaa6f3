// Typed rules: Wolfram codes, table entries, lambda following the table,
// and what is refused.

#include "engine/rule_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ca.h"
#include "engine/random.h"
#include "tests/engine/population_fixture.h"
#include "tests/support/ca_peer.h"
#include "tests/support/test_random.h"

namespace tivra {
namespace {

using testing::MakeDigital;
using testing::PopulationFixture;

// The next row of an elementary CA as the textbook defines Wolfram code N:
// cell i becomes bit (4l + 2c + r) of N, with l, c, r its neighbours.
std::vector<int> TextbookRow(const std::vector<int>& row, int n, bool wrap) {
  const int w = static_cast<int>(row.size());
  std::vector<int> next(row.size(), 0);
  for (int i = 0; i < w; ++i) {
    const int l = i > 0 ? row[i - 1] : (wrap ? row[w - 1] : 0);
    const int r = i + 1 < w ? row[i + 1] : (wrap ? row[0] : 0);
    next[i] = (n >> (4 * l + 2 * row[i] + r)) & 1;
  }
  return next;
}

// Codes 30, 90, 110 and the extremes, on a wrapped row from one live cell:
// the engine's rows equal the textbook's row after row, and lambda is the
// share of live entries brought into 0.1 ... 0.9.
TEST(WolframCode, RowsFollowTheTextbookAndLambdaTheTable) {
  struct Case {
    int code;
    double actual_lambda;
    double lambda;
  } cases[] = {{30, 0.5, 0.5}, {90, 0.5, 0.5}, {110, 0.625, 0.625},
               {0, 0, 0.1},    {255, 1, 0.9},  {1, 0.125, 0.125}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    PopulationFixture f;
    CA& ca = f.ca(0);
    MakeDigital(ca, kStandard, 1, 2);
    ca.Setwrapflag(1);
    ASSERT_TRUE(SetWolframCode(ca, c.code));
    EXPECT_EQ(WolframCode(ca), c.code);
    EXPECT_DOUBLE_EQ(testing::CAPeer::ActualLambda(ca), c.actual_lambda);
    EXPECT_DOUBLE_EQ(testing::CAPeer::Lambda(ca), c.lambda);

    const int w = testing::CAPeer::HorzCount(ca);
    std::vector<int> row(static_cast<size_t>(w), 0);
    row[static_cast<size_t>(w / 2)] = 1;
    for (int i = 0; i < w; ++i) testing::CAPeer::SourceRow(ca)[i] = static_cast<uint8_t>(row[i]);
    for (int step = 0; step < 12; ++step) {
      ca.StandardRow();
      row = TextbookRow(row, c.code, true);
      std::vector<int> got(testing::CAPeer::TargetRow(ca), testing::CAPeer::TargetRow(ca) + w);
      ASSERT_EQ(got, row) << "row " << step + 1;
      std::copy(testing::CAPeer::TargetRow(ca), testing::CAPeer::TargetRow(ca) + w,
                testing::CAPeer::SourceRow(ca));
    }
  }
}

TEST(WolframCode, OnlyElementaryCAsAndCodesInRange) {
  PopulationFixture f;
  struct Case {
    const char* what;
    int type, radius, states, code;
  } cases[] = {{"radius 2", kStandard, 2, 2, 30},
               {"4 states", kStandard, 1, 4, 30},
               {"analog", kWaveEquation, 1, 2, 30},
               {"code 256", kStandard, 1, 2, 256},
               {"code -1", kStandard, 1, 2, -1}};
  for (const Case& c : cases) {
    CA& ca = f.ca(1);
    ca.Settype(c.type);
    if (IsDigital(c.type)) ca.Changeradiusandstates(c.radius, c.states);
    const std::vector<uint8_t> table(testing::CAPeer::Lookup(ca).get(),
                                     testing::CAPeer::Lookup(ca).get() + 256);
    EXPECT_FALSE(SetWolframCode(ca, c.code)) << c.what;
    EXPECT_EQ(std::vector<uint8_t>(testing::CAPeer::Lookup(ca).get(),
                                   testing::CAPeer::Lookup(ca).get() + 256),
              table)
        << c.what;
  }
  MakeDigital(f.ca(2), kStandard, 1, 4);
  EXPECT_EQ(WolframCode(f.ca(2)), std::nullopt);
  MakeDigital(f.ca(2), kReversible, 1, 2);
  EXPECT_TRUE(HasWolframCode(f.ca(2)));
}

// Typing draws no random number and leaves the rows alone.
TEST(TypedRules, DrawNoRandomNumberAndKeepTheRows) {
  PopulationFixture f;
  CA& ca = f.ca(0);
  MakeDigital(ca, kStandard, 1, 2);
  const std::vector<uint8_t> rows(testing::CAPeer::SourceRow(ca),
                                  testing::CAPeer::SourceRow(ca) + W);
  rseed(testing::Rng(), 77);
  SetWolframCode(ca, 110);
  SetTableEntry(ca, 3, 0);
  const uint16_t after = Random(testing::Rng(), 1000);
  rseed(testing::Rng(), 77);
  EXPECT_EQ(after, Random(testing::Rng(), 1000));
  EXPECT_EQ(
      std::vector<uint8_t>(testing::CAPeer::SourceRow(ca), testing::CAPeer::SourceRow(ca) + W),
      rows);
}

TEST(TypedRules, NeighbourhoodsReadLeftToRight) {
  PopulationFixture f;
  struct Case {
    int radius, states, code;
    const char* text;
  } cases[] = {{1, 2, 0, "000"},
               {1, 2, 4, "100"},
               {1, 2, 6, "110"},
               {1, 2, 1, "001"},
               {1, 4, 27, "123"},
               {2, 2, 17, "10001"},
               {1, 16, 16 * 16 * 3 + 12 * 16 + 1, "3.12.1"}};
  for (const Case& c : cases) {
    MakeDigital(f.ca(0), kStandard, c.radius, c.states);
    EXPECT_EQ(NeighbourhoodText(f.ca(0), c.code), c.text) << c.code;
  }
}

TEST(TypedRules, TableEntriesWithinTheCodeSpaceAndTheStates) {
  PopulationFixture f;
  CA& ca = f.ca(0);
  MakeDigital(ca, kStandard, 1, 4);  // 64 entries
  std::fill_n(testing::CAPeer::Lookup(ca).get(), testing::CAPeer::Nabeoptions(ca), 0);
  EXPECT_TRUE(SetTableEntry(ca, 63, 3));
  EXPECT_EQ(testing::CAPeer::Lookup(ca)[63], 3);
  EXPECT_DOUBLE_EQ(testing::CAPeer::ActualLambda(ca), 1.0 / 64);
  EXPECT_DOUBLE_EQ(testing::CAPeer::Lambda(ca), 0.1);
  for (auto [code, state] : std::vector<std::pair<int, int>>{{64, 1}, {-1, 1}, {5, 4}, {5, -1}}) {
    EXPECT_FALSE(SetTableEntry(ca, code, state)) << code << " " << state;
  }
  EXPECT_TRUE(WhyNotTypable(ca).empty());
}

// Up to 256 entries can be typed; larger tables and analog CAs say why not.
TEST(TypedRules, LargeTablesAndAnalogCAsAreNotTyped) {
  PopulationFixture f;
  CA& ca = f.ca(0);
  struct Case {
    int radius, states;
    bool typable;
    const char* why;
  } cases[] = {
      {1, 2, true, ""},
      {3, 2, true, ""},  // 128 entries
      {1, 4, true, ""},
      {2, 4, false, "This CA's table has 1024 entries; tables of up to 256 entries can be typed."},
      {1, 8, false, "This CA's table has 512 entries; tables of up to 256 entries can be typed."}};
  for (const Case& c : cases) {
    MakeDigital(ca, kStandard, c.radius, c.states);
    EXPECT_EQ(TableTypable(ca), c.typable) << c.radius << "/" << c.states;
    EXPECT_EQ(WhyNotTypable(ca), c.why);
  }
  EXPECT_FALSE(SetTableEntry(ca, 0, 1));
  ca.Settype(kWaveEquation);
  EXPECT_FALSE(TableTypable(ca));
  EXPECT_EQ(WhyNotTypable(ca), "Only a digital CA has a rule table.");
}

TEST(TypedRules, DoItToAllMeansTheShownCAsOfTheSameSize) {
  PopulationFixture f;
  f.pop->Recount(9);
  for (int i = 0; i < 9; ++i) MakeDigital(f.ca(i), kStandard, 1, 2);
  MakeDigital(f.ca(3), kStandard, 1, 4);
  f.ca(5).Settype(kWaveEquation);
  MakeDigital(f.ca(20), kStandard, 1, 2);  // not shown
  std::vector<int> same;
  for (CA* ca : ShownOfSameSize(*f.pop, f.ca(0))) {
    for (int i = 0; i < kMaxCAs; ++i) {
      if (f.pop->GetCA(i) == ca) same.push_back(i);
    }
  }
  EXPECT_EQ(same, (std::vector<int>{0, 1, 2, 4, 6, 7, 8}));
}

}  // namespace
}  // namespace tivra
