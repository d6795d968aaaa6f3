// The Breeding panel's logic through a fake view: the breeding switch, the
// entropy goal and its limits, the fitness steps, the method list and the
// value texts.

#include <gtest/gtest.h>

#include "tests/support/ca_peer.h"
#include "tests/ui/panels_fake_view.h"
#include "ui/panels/cycle.h"

namespace tivra::testing {
namespace {

class CycleTest : public ::testing::Test {
 protected:
  CycleTest() : logic(world.view, world.context, state) {}
  void Init() { logic.CYCLEPROC(PanelMessage::InitDialog); }
  void Press(int id, Notify notify = Notify::Clicked) {
    logic.CYCLEPROC(PanelMessage::Command, id, notify);
  }
  FakeView& view() { return world.view; }

  PanelWorld world;
  CycleState state;
  CycleLogic logic;
};

TEST_F(CycleTest, BreedingSwitchClearsScoresAndGatesTheSteps) {
  Init();
  EXPECT_FALSE(view().IsEnabled(kCycleStepsText));
  EXPECT_EQ(view().GetText(kCycleStepsText), "Steps = 600.0");
  Press(kCycleStepsUp);  // breeding off: nothing
  EXPECT_EQ(world.population->Getbreedingsteps(), 600);

  for (int i = 0; i < world.population->Count(); ++i)
    testing::CAPeer::Score(*world.At(i)) = 10.0 * (i + 1);
  Press(kCycleBreeding);
  EXPECT_EQ(world.population->Getbreedflag(), 1);
  EXPECT_TRUE(view().IsChecked(kCycleBreeding));
  EXPECT_TRUE(view().IsEnabled(kCycleStepsText));
  EXPECT_TRUE(world.host.PanelRefreshRequested());
  for (int i = 0; i < world.population->Count(); ++i) EXPECT_EQ(world.At(i)->Getscore(), 0.0) << i;

  Press(kCycleStepsUp);
  EXPECT_EQ(world.population->Getbreedingsteps(), 650);
  EXPECT_EQ(view().GetText(kCycleStepsText), "Steps = 650.0");
  Press(kCycleStepsDown);
  Press(kCycleStepsDown);
  EXPECT_EQ(world.population->Getbreedingsteps(), 550);

  testing::CAPeer::Score(*world.At(0)) = 3;
  Press(kCycleBreeding);
  EXPECT_EQ(world.population->Getbreedflag(), 0);
  EXPECT_FALSE(view().IsChecked(kCycleBreeding));
  EXPECT_FALSE(view().IsEnabled(kCycleStepsText));
  EXPECT_EQ(world.At(0)->Getscore(), 0.0);
}

TEST_F(CycleTest, EntropyGoalStaysWithinItsLimitsAndReachesEveryCA) {
  struct Row {
    double start;
    int button;
    double goal;
  };
  const Row rows[] = {{0.95, kCycleGoalUp, 0.9},  {0.95, kCycleGoalDown, 0.85},
                      {0.85, kCycleGoalUp, 0.9},  {0.15, kCycleGoalDown, 0.1},
                      {0.05, kCycleGoalUp, 0.15}, {0.5, kCycleGoalUp, 0.6},
                      {0.5, kCycleGoalDown, 0.4}};
  Init();
  for (const Row& row : rows) {
    world.Focus()->Changeentropy(row.start);
    Press(kRefreshCommand, Notify::None);
    Press(row.button);
    for (int i = 0; i < world.population->Count(); ++i) {
      EXPECT_NEAR(world.At(i)->Gettargetentropy(), row.goal, 1e-12) << row.start << " CA " << i;
    }
  }
  EXPECT_EQ(view().GetText(kCycleGoalText), "Entropy Goal = 0.400");
}

TEST_F(CycleTest, FailStripeAfterElevenPressesAndTheEntropyScore) {
  Init();
  EXPECT_EQ(view().GetText(kCycleFailText), "FailStripe = -100.0");
  for (int k = 0; k < 11; ++k) Press(kCycleFailUp);
  EXPECT_EQ(view().GetText(kCycleFailText), "FailStripe = 10.0");
  for (int i = 0; i < world.population->Count(); ++i) {
    EXPECT_EQ(world.At(i)->Getfailstripe(), 10.0) << i;
  }
  Press(kCycleFailDown);
  EXPECT_EQ(view().GetText(kCycleFailText), "FailStripe = 0.0");

  Press(kCycleBonusDown);
  EXPECT_EQ(view().GetText(kCycleBonusText), "Entropy Score = 190.0");
  Press(kCycleBonusUp);
  Press(kCycleBonusUp);
  EXPECT_EQ(world.At(8)->Getentropybonus(), 210.0);
}

TEST_F(CycleTest, MutationStrengthShownAsPercent) {
  Init();
  EXPECT_EQ(view().GetText(kCycleMutationText), "% To Mutate = 10.0");
  Press(kCycleMutationUp);
  EXPECT_EQ(view().GetText(kCycleMutationText), "% To Mutate = 11.0");
}

TEST_F(CycleTest, MethodListAppliesOnlyAChoiceMadeInTheOpenList) {
  Init();
  ASSERT_EQ(view().Items(kCycleMethodList), (std::vector<std::string>{"Zap", "Clone", "Breed"}));
  EXPECT_EQ(view().GetSelection(kCycleMethodList), 0);

  // Moved with the keyboard while closed: not applied, put back at refresh.
  view().controls[kCycleMethodList].selection = 1;
  Press(kCycleMethodList, Notify::SelChange);
  EXPECT_EQ(world.population->Getevolve(), 0);
  Press(kRefreshCommand, Notify::None);
  EXPECT_EQ(view().GetSelection(kCycleMethodList), 0);

  // Opened, moved to "Breed", closed.
  view().controls[kCycleMethodList].dropped = true;
  Press(kCycleMethodList, Notify::DropDown);
  view().controls[kCycleMethodList].selection = 2;
  Press(kCycleMethodList, Notify::SelChange);
  EXPECT_EQ(world.population->Getevolve(), 0);
  view().controls[kCycleMethodList].dropped = false;
  Press(kCycleMethodList, Notify::CloseUp);
  EXPECT_EQ(world.population->Getevolve(), 2);
  EXPECT_EQ(state.drop3, 0);
}

TEST_F(CycleTest, SwitchesToggleTheirFlags) {
  struct Row {
    int id;
    unsigned char (CAlist::*get)() const;
  };
  const Row rows[] = {{kCycleMutateFlag, &CAlist::Getmutateflag},
                      {kCycleZapOnStripe, &CAlist::Getstripekillflag},
                      {kCycleReseedOnStripe, &CAlist::Getstripeseedflag}};
  Init();
  for (const Row& row : rows) {
    Press(row.id);
    EXPECT_EQ((world.population.get()->*row.get)(), 1) << row.id;
    EXPECT_TRUE(view().IsChecked(row.id)) << row.id;
    Press(row.id);
    EXPECT_EQ((world.population.get()->*row.get)(), 0) << row.id;
    EXPECT_FALSE(view().IsChecked(row.id)) << row.id;
  }
}

TEST_F(CycleTest, FocusValuesAreShown) {
  world.SetFocus(3);
  testing::CAPeer::FailStripe(*world.Focus()) = -42.5;
  Init();
  EXPECT_EQ(view().GetText(kCycleFailText), "FailStripe = -42.500");
}

TEST_F(CycleTest, MoveWritesThePositionAndExitCloses) {
  Init();
  view().position = {7, 8};
  logic.CYCLEPROC(PanelMessage::Move);
  EXPECT_EQ(world.profile.values["Tivra/CYCLEX"], "7");
  EXPECT_EQ(world.profile.values["Tivra/CYCLEY"], "8");
  Press(kCycleExit);
  logic.CYCLEPROC(PanelMessage::RButtonDown);
  EXPECT_EQ(view().closes, 2);
}

}  // namespace
}  // namespace tivra::testing
