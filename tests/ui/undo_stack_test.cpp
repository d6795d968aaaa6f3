// The undo stack on a population without a window: a table of actions, each
// captured before and after and compared whole through undo and redo; what
// ticks made since an action stays and only the CAs it changed go back; the
// stack's limits and its texts.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/ca.h"
#include "tests/ui/panels_fake_view.h"
#include "ui/undo.h"

namespace tivra::testing {
namespace {

// Two captures agree on everything an undo may put back.
void ExpectSame(const PopulationCapture& got, const PopulationCapture& want) {
  EXPECT_EQ(got.settings, want.settings);
  EXPECT_EQ(got.count, want.count);
  EXPECT_EQ(got.zoom, want.zoom);
  EXPECT_EQ(got.focus, want.focus);
  ASSERT_EQ(got.cas.size(), want.cas.size());
  for (size_t i = 0; i < got.cas.size(); ++i) EXPECT_TRUE(got.cas[i] == want.cas[i]) << "CA " << i;
  ASSERT_EQ(got.rows.size(), want.rows.size());
  for (size_t i = 0; i < got.rows.size(); ++i)
    EXPECT_TRUE(got.rows[i] == want.rows[i]) << "rows of CA " << i;
}

struct StackAction {
  const char* name;
  std::function<void(PanelWorld&)> act;
};

class UndoStackActions : public ::testing::TestWithParam<StackAction> {
 protected:
  PanelWorld world;
  UndoStack stack;
};

TEST_P(UndoStackActions, UndoAndRedoGoBetweenBeforeAndAfter) {
  CAlist& p = *world.population;
  const PopulationCapture before = Capture(p);
  stack.Begin(p, GetParam().name);
  GetParam().act(world);
  stack.End(p);
  const PopulationCapture after = Capture(p);
  ASSERT_TRUE(stack.CanUndo());
  EXPECT_EQ(stack.UndoText(), std::string("Undo ") + GetParam().name);
  EXPECT_EQ(stack.RedoText(), "Redo");

  ASSERT_TRUE(stack.Undo(p));
  ExpectSame(Capture(p), before);
  EXPECT_FALSE(stack.CanUndo());
  EXPECT_EQ(stack.RedoText(), std::string("Redo ") + GetParam().name);

  ASSERT_TRUE(stack.Redo(p));
  ExpectSame(Capture(p), after);
  EXPECT_FALSE(stack.CanRedo());
}

INSTANTIATE_TEST_SUITE_P(
    Actions, UndoStackActions,
    ::testing::Values(
        StackAction{"Lambda", [](PanelWorld& w) { w.At(3)->Setlambda(0.3f); }},
        StackAction{"Type",
                    [](PanelWorld& w) {
                      const int type =
                          w.At(2)->Gettype() == kWaveEquation ? kDrivenHeat : kWaveEquation;
                      w.population->SetCAType(w.At(2), static_cast<uint8_t>(type));
                    }},
        StackAction{"Size",
                    [](PanelWorld& w) {
                      CA& ca = *w.At(1);
                      if (ca.Gettype() != kStandard) w.population->SetCAType(&ca, kStandard);
                      ca.Changeradiusandstates(ca.Getradius() == 2 ? 3 : 2,
                                               ca.Getstates() == 4 ? 5 : 4);
                    }},
        StackAction{"Wrap", [](PanelWorld& w) { w.At(0)->Setwrapflag(!w.At(0)->Getwrapflag()); }},
        StackAction{"Time Step", [](PanelWorld& w) { w.At(4)->Set_time_step(0.125); }},
        StackAction{"Mutation", [](PanelWorld& w) { w.population->Set_mutation(0.75f); }},
        StackAction{"Focus", [](PanelWorld& w) { w.SetFocus(5); }},
        StackAction{"Randomize", [](PanelWorld& w) { w.population->Randomize(); }}),
    [](const auto& param_info) {
      std::string name = param_info.param.name;
      for (char& c : name)
        if (c == ' ') c = '_';
      return name;
    });

class UndoStackTest : public ::testing::Test {
 protected:
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) world.population->Update_and_Show(world.wbm.Window());
  }
  PanelWorld world;
  UndoStack stack;
};

// A settings change undone keeps the rows ticked since, and leaves what
// changed since on a CA the action did not touch.
TEST_F(UndoStackTest, UndoPutsBackOnlyWhatTheActionChanged) {
  CAlist& p = *world.population;
  CA& changed = *world.At(0);
  CA& other = *world.At(1);
  Ticks(2);
  const CASettings settings_before = Capture(p).cas[0];
  stack.Begin(p, "Lambda");
  changed.Setlambda(0.2f);
  stack.End(p);
  Ticks(3);
  other.Set_time_step(0.125);
  const PopulationCapture ticked = Capture(p);

  ASSERT_TRUE(stack.Undo(p));
  const PopulationCapture undone = Capture(p);
  EXPECT_TRUE(undone.cas[0] == settings_before);
  EXPECT_TRUE(undone.rows[0] == ticked.rows[0]);
  EXPECT_EQ(other.Get_time_step(), 0.125f);
}

TEST_F(UndoStackTest, ANewActionClearsRedoAndTheOldestStepsGoFirst) {
  CAlist& p = *world.population;
  const int type_before = world.At(0)->Gettype();
  const auto strength = [](int action) { return 0.01f * static_cast<float>(action + 1); };
  for (int i = 0; i < 104; ++i) {
    stack.Begin(p, "Mutation " + std::to_string(i));
    p.Set_mutation(strength(i));
    stack.End(p);
  }
  EXPECT_EQ(stack.Steps(), UndoStack::kMaxSteps);
  ASSERT_TRUE(stack.Undo(p));
  EXPECT_EQ(p.Getmutation(), strength(102));
  EXPECT_EQ(stack.RedoText(), "Redo Mutation 103");
  EXPECT_EQ(stack.UndoText(), "Undo Mutation 102");

  stack.Begin(p, "Type");
  p.SetCAType(world.At(0), type_before == kDrivenHeat ? kWaveEquation : kDrivenHeat);
  stack.End(p);
  EXPECT_FALSE(stack.CanRedo());
  EXPECT_EQ(stack.RedoText(), "Redo");

  // The four oldest actions were dropped: undoing every kept step leaves
  // what the fourth one set.
  size_t undone = 0;
  while (stack.Undo(p)) ++undone;
  EXPECT_EQ(undone, UndoStack::kMaxSteps);
  EXPECT_EQ(p.Getmutation(), strength(3));
  EXPECT_EQ(world.At(0)->Gettype(), type_before);
}

TEST_F(UndoStackTest, AnActionThatChangesNothingLeavesNoStep) {
  CAlist& p = *world.population;
  stack.Begin(p, "Nothing");
  stack.End(p);
  EXPECT_FALSE(stack.CanUndo());
  EXPECT_EQ(stack.UndoText(), "Undo");
  EXPECT_FALSE(stack.Undo(p));
  EXPECT_FALSE(stack.Redo(p));
}

TEST_F(UndoStackTest, ANamedLateActionTakesItsNewName) {
  CAlist& p = *world.population;
  stack.Begin(p, "Change");
  stack.Rename("Load Experiment");
  world.At(2)->Setlambda(0.6f);
  stack.End(p);
  EXPECT_EQ(stack.UndoText(), "Undo Load Experiment");
}

}  // namespace
}  // namespace tivra::testing
