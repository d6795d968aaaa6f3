// The Information Grid's logic through a fake view: the parameter lists per
// family, the ramps and their installation, the range boxes, the read-outs
// and the grid picture; and the population's range limits.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "tests/support/ca_peer.h"
#include "tests/ui/panels_fake_view.h"
#include "ui/panels/exp.h"

namespace tivra::testing {
namespace {

class ExpTest : public ::testing::Test {
 protected:
  ExpTest() : logic(world.view, world.context, state) {}
  void Open() {
    logic.EXPPROC(PanelMessage::InitDialog);
    Refresh();
  }
  void Refresh() { logic.EXPPROC(PanelMessage::Command, kRefreshCommand, Notify::None); }
  void Press(int id) { logic.EXPPROC(PanelMessage::Command, id, Notify::Clicked); }
  // The user picks a list position.
  void Pick(int list, int position) {
    world.view.controls[list].selection = position;
    logic.EXPPROC(PanelMessage::Command, list, Notify::SelChange);
  }
  // The user types into a range box.
  void Type(int box, const std::string& text) {
    world.view.controls[box].text = text;
    logic.EXPPROC(PanelMessage::Command, box, Notify::EditChange);
  }
  FakeView& view() { return world.view; }

  PanelWorld world;
  ExpState state;
  ExpLogic logic;
};

struct FamilyLists {
  int type;
  std::vector<std::string> vertical;
};

class ExpListsTest : public ExpTest, public ::testing::WithParamInterface<FamilyLists> {};

TEST_P(ExpListsTest, ListsFollowTheFocusFamily) {
  world.population->SetCAType(world.Focus(), static_cast<uint8_t>(GetParam().type));
  Open();
  const std::vector<std::string>& vertical = GetParam().vertical;
  EXPECT_EQ(view().Items(kExpVertList), vertical);
  EXPECT_EQ(view().Items(kExpHorzList),
            std::vector<std::string>(vertical.begin() + 1, vertical.end()));
  EXPECT_EQ(view().GetSelection(kExpVertList), 0);
  EXPECT_EQ(view().GetSelection(kExpHorzList), 0);
}

const std::vector<std::string> kWaveList = {"No Param",   "Time Step",  "Space Step", "Vel. Range",
                                            "Int. Range", "Band Count", "Entropy",    "Score"};
const std::vector<std::string> kOscList = {
    "No Param",   "Time Step",  "Vel. Range",  "Int. Range", "Band Count", "1/Capacitance",
    "Resistance", "Volt. Amp.", "Volt. Freq.", "Inductance", "Entropy",    "Score"};

INSTANTIATE_TEST_SUITE_P(
    EveryFamily, ExpListsTest,
    ::testing::Values(FamilyLists{kStandard, {"No Param", "Lambda", "Entropy", "Score"}},
                      FamilyLists{kReversible, {"No Param", "Lambda", "Entropy", "Score"}},
                      FamilyLists{kWaveEquation2, kWaveList},
                      FamilyLists{kFermiPastaUlam,
                                  {"No Param", "Time Step", "Space Step", "Vel. Range",
                                   "Int. Range", "Band Count", "Nonlinearity", "Entropy", "Score"}},
                      FamilyLists{kDrivenHeat,
                                  {"No Param", "Time Step", "Space Step", "Vel. Range",
                                   "Int. Range", "Heat Count", "Band Count", "Entropy", "Score"}},
                      FamilyLists{kDiverseOsc, kOscList},
                      FamilyLists{kWaveOsc,
                                  {"No Param", "Time Step", "Space Step", "Vel. Range",
                                   "Int. Range", "Band Count", "1/Capacitance", "Resistance",
                                   "Volt. Amp.", "Volt. Freq.", "Inductance", "Entropy", "Score"}}),
    [](const auto& row) { return "Type" + std::to_string(row.param.type); });

TEST_F(ExpTest, LambdaRampsOverNineCAsInIndexOrder) {
  world.TypeAll(kStandard);
  Open();
  Press(kExpAddScaling);
  Pick(kExpHorzList, 0);  // Lambda
  EXPECT_EQ(view().GetText(kExpHorzMin), "0.10");
  EXPECT_EQ(view().GetText(kExpHorzMax), "0.90");
  EXPECT_FALSE(view().IsEnabled(kExpVertMin));  // "No Param"
  EXPECT_EQ(view().GetText(kExpVertMax), "");
  world.host.TakePanelRefresh();
  Press(kExpOK);
  EXPECT_TRUE(world.host.PanelRefreshRequested());
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(world.At(i)->Getlambda(), 0.1 + 0.1 * i, 1e-6) << i;

  Refresh();
  ASSERT_EQ(view().picture.texts.size(), 9u);
  EXPECT_EQ(view().picture.texts[0].text, "0.10");
  EXPECT_EQ(view().picture.texts[8].text, "0.90");
}

TEST_F(ExpTest, EntropyReadOutBesideColumnLambdas) {
  world.TypeAll(kStandard);
  for (int i = 0; i < 9; ++i) testing::CAPeer::Entropy(*world.At(i)) = 0.01 * (i + 1);
  Open();
  Press(kExpAddScaling);
  Pick(kExpHorzList, 0);  // Lambda
  Pick(kExpVertList, 2);  // Entropy
  EXPECT_EQ(state.CurVertParam, 14);
  EXPECT_TRUE(view().IsEnabled(kExpOK));
  EXPECT_FALSE(view().IsEnabled(kExpVertMax));
  EXPECT_EQ(view().GetText(kExpVertMin), "");
  Press(kExpOK);
  const double columns[3] = {0.1, 0.5, 0.9};
  for (int i = 0; i < 9; ++i) {
    EXPECT_NEAR(world.At(i)->Getlambda(), columns[i % 3], 1e-6) << i;
    EXPECT_NEAR(world.At(i)->Getentropy(), 0.01 * (i + 1), 1e-12) << "read-out not installed";
  }
  Refresh();
  ASSERT_EQ(view().picture.texts.size(), 18u);
  EXPECT_EQ(view().picture.texts[2 * 4].text, "(0.50,");
  EXPECT_EQ(view().picture.texts[2 * 4 + 1].text, " 0.05)");
}

TEST(RampTableTest, Ramps) {
  struct Row {
    const char* what;
    double min, max;
    int dim, hvparam, other;
    unsigned scaling;
    std::vector<double> expected;
  };
  const Row rows[] = {
      {"one axis, factor", 1, 1000, 2, kExpHorzList, 0, kExpMultScaling, {1, 10, 100, 1000}},
      {"one axis, vertical", 1, 1000, 2, kExpVertList, 0, kExpMultScaling, {1, 10, 100, 1000}},
      {"one axis, difference",
       0.1,
       0.9,
       3,
       kExpHorzList,
       0,
       kExpAddScaling,
       {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9}},
      {"columns", 1, 1000, 2, kExpHorzList, 4, kExpMultScaling, {1, 1000, 1, 1000}},
      {"rows, max on top", 1, 3, 3, kExpVertList, 4, kExpAddScaling, {3, 3, 3, 2, 2, 2, 1, 1, 1}},
      {"one CA", 0.5, 0.9, 1, kExpHorzList, 0, kExpMultScaling, {0.5}},
      {"one CA, two axes", 0.5, 0.9, 1, kExpVertList, 3, kExpAddScaling, {0.5}},
      // A factor cannot start at 0: the steps are equal differences instead.
      {"factor from 0",
       0,
       256,
       2,
       kExpHorzList,
       0,
       kExpMultScaling,
       {0, 256.0 / 3, 512.0 / 3, 256}},
  };
  for (const Row& row : rows) {
    double ramp[kRampSize];
    for (double& v : ramp) v = -1;
    RampTable(ramp, row.min, row.max, row.dim, row.hvparam, row.other, row.scaling);
    for (size_t k = 0; k < row.expected.size(); ++k) {
      EXPECT_NEAR(ramp[k], row.expected[k], 1e-9 * std::max(1.0, row.expected[k]))
          << row.what << ", entry " << k;
    }
    EXPECT_EQ(ramp[row.expected.size()], -1) << row.what << ": wrote past the square";
  }
}

TEST_F(ExpTest, TwoAxisRampOverSixteenCAs) {
  world.population->Changecount(16);
  Open();
  Pick(kExpHorzList, 2);  // Vel. Range
  Pick(kExpVertList, 4);  // Int. Range
  ASSERT_EQ(state.CurHorzParam, 3);
  ASSERT_EQ(state.CurVertParam, 4);
  Type(kExpHorzMin, "1");
  Type(kExpHorzMax, "1000");
  Type(kExpVertMin, "1");
  Type(kExpVertMax, "10000");
  Press(kExpOK);
  const double columns[4] = {1, 10, 100, 1000};
  const double rows[4] = {10000, 464.1588833612779, 21.544346900318843, 1};
  for (int i = 0; i < 16; ++i) {
    EXPECT_NEAR(world.At(i)->Getmaxvelocity(), columns[i % 4], 1e-3) << i;
    EXPECT_NEAR(world.At(i)->Getmaxintensity(), rows[i / 4], 1e-3) << i;
  }
  Refresh();
  ASSERT_EQ(view().picture.texts.size(), 32u);
  EXPECT_EQ(view().picture.texts[2 * 5].text, "(10.00,");
  EXPECT_EQ(view().picture.texts[2 * 5 + 1].text, " 464.16)");
  EXPECT_EQ(view().picture.texts[2 * 10 + 1].text, " 21.54)");
}

TEST_F(ExpTest, SwappedAndClampedRangesAreCorrectedAndStored) {
  world.TypeAll(kStandard);
  Open();
  Press(kExpAddScaling);
  Type(kExpHorzMin, "2");
  Type(kExpHorzMax, "0");
  Press(kExpOK);
  EXPECT_DOUBLE_EQ(state.MinX[6], 0.1);
  EXPECT_DOUBLE_EQ(state.MaxX[6], 0.9);
  EXPECT_NEAR(world.At(0)->Getlambda(), 0.1, 1e-6);
  EXPECT_NEAR(world.At(8)->Getlambda(), 0.9, 1e-6);
  Refresh();
  EXPECT_EQ(view().GetText(kExpHorzMin), "0.10");
  EXPECT_EQ(view().GetText(kExpHorzMax), "0.90");
}

TEST_F(ExpTest, TypedValueIsUsedUntilTheRefreshRoundsIt) {
  Open();
  Pick(kExpHorzList, 0);  // Time Step, one axis
  Type(kExpHorzMin, "0.0004");
  Type(kExpHorzMax, "0.0004");
  Press(kExpOK);
  EXPECT_NEAR(world.At(0)->Get_time_step(), 0.0004, 1e-9);
  Refresh();
  EXPECT_EQ(view().GetText(kExpHorzMin), "0.00");
  EXPECT_EQ(state.MinX[1], 0.0);
  Press(kExpOK);
  EXPECT_DOUBLE_EQ(state.MinX[1], 0.0003);
  EXPECT_NEAR(world.At(0)->Get_time_step(), 0.0003, 1e-9);
}

TEST_F(ExpTest, ReadOutsOnBothAxesDisableOK) {
  world.TypeAll(kStandard);
  Open();
  Pick(kExpHorzList, 2);  // Score
  Pick(kExpVertList, 2);  // Entropy
  EXPECT_FALSE(view().IsEnabled(kExpOK));
  EXPECT_FALSE(view().IsEnabled(kExpMultScaling));
  EXPECT_FALSE(view().IsEnabled(kExpAddScaling));
  for (int box : {kExpHorzMin, kExpHorzMax, kExpVertMin, kExpVertMax}) {
    EXPECT_FALSE(view().IsEnabled(box)) << box;
    EXPECT_EQ(view().GetText(box), "") << box;
  }
  Pick(kExpVertList, 1);  // Lambda
  EXPECT_TRUE(view().IsEnabled(kExpOK));
  EXPECT_TRUE(view().IsEnabled(kExpVertMin));
}

TEST_F(ExpTest, EachFamilyRemembersItsAxes) {
  world.TypeAll(kStandard);
  world.population->SetCAType(world.At(1), kDrivenHeat);
  Open();
  Pick(kExpVertList, 2);  // Entropy
  world.SetFocus(1);
  Refresh();
  EXPECT_EQ(state.CurVertParam, 0);
  Pick(kExpHorzList, 4);  // Heat Count
  Pick(kExpVertList, 1);  // Time Step
  EXPECT_EQ(state.CurHorzParam, 5);
  world.SetFocus(0);
  Refresh();
  EXPECT_EQ(view().GetSelection(kExpVertList), 2);
  EXPECT_EQ(state.CurVertParam, 14);
  EXPECT_EQ(state.CurHorzParam, 6);
  world.SetFocus(1);
  Refresh();
  EXPECT_EQ(view().GetSelection(kExpHorzList), 4);
  EXPECT_EQ(view().GetSelection(kExpVertList), 1);
  EXPECT_EQ(state.CurHorzParam, 5);
  EXPECT_EQ(state.CurVertParam, 1);
}

TEST_F(ExpTest, HeatCountFromZeroWithAFactorInstallsNoNaN) {
  world.TypeAll(kDrivenHeat);
  Open();
  Pick(kExpHorzList, 4);  // Heat Count
  Type(kExpHorzMin, "0");
  Type(kExpHorzMax, "256");
  Press(kExpOK);
  for (int i = 0; i < 9; ++i) {
    EXPECT_FALSE(std::isnan(world.At(i)->Get_heat_inc())) << i;
    EXPECT_NEAR(world.At(i)->Get_heat_inc(), 32.0 * i, 1e-3) << i;
  }
}

TEST_F(ExpTest, OneCAGetsTheMinimum) {
  world.population->Changecount(1);
  Open();
  Pick(kExpHorzList, 2);  // Vel. Range
  Type(kExpHorzMin, "7");
  Type(kExpHorzMax, "70");
  Press(kExpOK);
  EXPECT_EQ(state.dimension, 1);
  EXPECT_FLOAT_EQ(world.At(0)->Getmaxvelocity(), 7.0f);
}

TEST_F(ExpTest, CAsBeyondTheSquareKeepTheirValues) {
  world.population->Changecount(10);  // as a loaded experiment may leave it
  world.At(9)->Set_max_velocity(123);
  Open();
  Pick(kExpHorzList, 2);  // Vel. Range
  Press(kExpOK);
  EXPECT_EQ(state.dimension, 3);
  EXPECT_FLOAT_EQ(world.At(0)->Getmaxvelocity(), 1.0f);
  EXPECT_FLOAT_EQ(world.At(8)->Getmaxvelocity(), 1000.0f);
  EXPECT_FLOAT_EQ(world.At(9)->Getmaxvelocity(), 123.0f);
}

TEST_F(ExpTest, SameParameterOnBothAxesKeepsTheVerticalRamp) {
  world.population->Changecount(4);
  Open();
  Press(kExpAddScaling);
  Pick(kExpHorzList, 2);  // Vel. Range
  Pick(kExpVertList, 3);  // Vel. Range
  Type(kExpVertMin, "10");
  Type(kExpVertMax, "20");
  Press(kExpOK);
  const float expected[4] = {20, 20, 10, 10};
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(world.At(i)->Getmaxvelocity(), expected[i]) << i;
}

TEST_F(ExpTest, GridLinesAndTextPositions) {
  world.TypeAll(kStandard);
  view().metrics = {300, 240, 6, 13};
  Open();
  Pick(kExpHorzList, 0);  // Lambda
  const std::vector<GridLine> lines = view().picture.lines;
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].x1, 100);
  EXPECT_EQ(lines[0].y2, 240);
  EXPECT_EQ(lines[1].y1, 80);
  EXPECT_EQ(lines[1].x2, 300);
  EXPECT_EQ(lines[2].x1, 200);
  EXPECT_EQ(lines[3].y1, 160);
  // CA 5: row 1, column 2; "0.xx" is 4 characters of 6 pixels.
  const GridText& t = view().picture.texts[5];
  EXPECT_EQ(t.x, 200 + 50 - 12);
  EXPECT_EQ(t.y, 80 + 40 - 13);
}

TEST_F(ExpTest, ScalingReturnsToFactorsAtEveryOpening) {
  Open();
  Press(kExpAddScaling);
  EXPECT_EQ(state.scaling, static_cast<unsigned>(kExpAddScaling));
  FakeView reopened;
  ExpLogic again(reopened, world.context, state);
  again.EXPPROC(PanelMessage::InitDialog);
  EXPECT_EQ(state.scaling, static_cast<unsigned>(kExpMultScaling));
  EXPECT_EQ(reopened.CheckedOf(kExpMultScaling, kExpAddScaling), kExpMultScaling);
}

TEST(RangeTextTest, LongestLeadingNumber) {
  struct Row {
    const char* text;
    double value;
  };
  const Row rows[] = {
      {"12abc", 12},
      {"abc", 0},
      {"", 0},
      {"  7", 7},
      {"-3.5e2x", -350},
      {"+4", 4},
      {"1e", 1},
      {"2e+", 2},
      {".5", 0.5},
      {"5.", 5},
      {"-", 0},
      {".", 0},
      {"0.0004", 0.0004},
      {"1,5", 1},
      {"1e400", DBL_MAX},
      {"-1e400", -DBL_MAX},
      {"1e-400", 0},
      {"0.00000000000000000000000001", 1e-26},
      // Only the first 31 characters are read.
      {"1234567890123456789012345678901234", 1234567890123456789012345678901.0},
  };
  for (const Row& row : rows) EXPECT_DOUBLE_EQ(ParseRangeText(row.text), row.value) << row.text;
  EXPECT_EQ(FormatRange(464.1588833612779), "464.16");
  EXPECT_EQ(FormatRange(0.0004), "0.00");
  EXPECT_EQ(FormatRange(-2.5), "-2.50");
}

TEST(CheckRangeTest, OrdersAndClampsByCode) {
  struct Row {
    int code;
    double in_min, in_max, out_min, out_max;
  };
  const Row rows[] = {
      {1, 0.5, 0.2, 0.2, 0.5},
      {1, -1, -2, 0.0003, 0.0003},
      {2, 0, 1, 0.0003, 1},
      {8, 0.0001, 0.0002, 0.0003, 0.0003},
      {9, 0.05, 3, 0.1, 3},
      {12, -5, 0.01, 0.1, 0.1},
      {3, 0, 2000, 1, 1000},
      {11, 5000, -4, 1, 1000},
      {4, 0.5, 20000, 1, 10000},
      {5, -1, 300, 0, 256},
      {6, 0, 2, 0.1, 0.9},
      {7, 1, 300, 2, 255},
      {10, 0, 6000, 1, 5000},
      {13, 5, -5, -5, 5},
      {0, 3, 1, 1, 3},
      // Unbounded codes are still kept within single precision.
      {1, 1, 1e300, 1, 1e30},
  };
  PanelWorld world;
  for (const Row& row : rows) {
    double minmax[2] = {row.in_min, row.in_max};
    world.population->CheckRange(row.code, minmax);
    EXPECT_DOUBLE_EQ(minmax[0], row.out_min) << "code " << row.code << " " << row.in_min;
    EXPECT_DOUBLE_EQ(minmax[1], row.out_max) << "code " << row.code << " " << row.in_max;
  }
}

TEST(InstallRampTest, CodesReachTheirSetters) {
  PanelWorld world;
  CA& ca = *world.At(0);
  world.population->SetCAType(&ca, kDrivenHeat);
  ca.Install_Ramp(3, 77);
  EXPECT_FLOAT_EQ(ca.Getmaxvelocity(), 77);
  ca.Install_Ramp(4, 5000);
  EXPECT_FLOAT_EQ(ca.Getmaxintensity(), 5000);
  ca.Install_Ramp(7, 9.9);
  EXPECT_EQ(ca.Getband(), 9);
  ca.Install_Ramp(5, 0);
  EXPECT_FLOAT_EQ(ca.Get_heat_inc(), 0.0003f);
  ca.Install_Ramp(12, 3);
  EXPECT_FLOAT_EQ(ca.Get_mass(), 3);
  ca.Install_Ramp(2, 0.7);
  EXPECT_FLOAT_EQ(ca.Get_space_step(), 0.7f);
  const float score_before = static_cast<float>(ca.Getscore());
  ca.Install_Ramp(13, 99);
  ca.Install_Ramp(14, 99);
  EXPECT_EQ(static_cast<float>(ca.Getscore()), score_before);
}

}  // namespace
}  // namespace tivra::testing
