// Rule entry in the CAs panel of the real window: the Wolfram code field,
// the table editor, its limits, "Do it to All!" and undo.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QSpinBox>
#include <QTableWidget>
#include <QtTest/QTest>
#include <memory>

#include "app/main_window.h"
#include "app/panels/params_panel.h"
#include "engine/ca.h"
#include "engine/rule_table.h"
#include "tests/support/ca_peer.h"
#include "tests/support/fake_host.h"

namespace tivra {
namespace {

// Types rules into the editor of the CAs panel in a real window and compares the result with the
// tables inside the CAs. SetUp gives every shown CA radius 1 and two states, so each table has 8
// entries and can be named by a Wolfram code. It then opens the panel and keeps a pointer to it
// that the window owns. ChooseAll selects whether an entry goes to the focus or to all shown CAs,
// and the tests read tables and lambda back from the engine.
class RuleEntry : public ::testing::Test {
 protected:
  void SetUp() override {
    MainWindowOptions o;
    o.seed = 99;
    o.profile = &profile_;
    o.idle_loop = false;
    o.message_box = [](const MessageBoxRequest&) { return MsgResult::Ok; };
    window_ = std::make_unique<MainWindow>(o);
    ASSERT_TRUE(window_->Ok());
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    for (int i = 0; i < Pop().Count(); ++i) Size(*Pop().GetCA(i), 1, 2);
    window_->Action(kParamsCommand)->trigger();
    // The cast to the concrete panel type is needed to reach its rule editor through Rule().
    panel_ = dynamic_cast<ParamsPanel*>(window_->PanelHandle(kParamsCommand));
    ASSERT_NE(panel_, nullptr);
    // The CAs were changed directly, so the panel is told to read them again.
    panel_->Refresh();
  }
  void TearDown() override { window_.reset(); }

  CAlist& Pop() { return *window_->Population(); }
  CA& Focus() { return *Pop().FocusCA(); }
  static void Size(CA& ca, int radius, int states) {
    ca.Settype(kStandard);
    ca.Changeradiusandstates(radius, states);
  }
  void ChooseAll(bool all) {
    for (QAbstractButton* b : panel_->findChildren<QAbstractButton*>()) {
      // The button is found by its caption, so both texts must match the panel's exactly.
      if (b->text() == (all ? "Do it to All!" : "Do it to focus")) b->click();
    }
  }
  RuleEditor& Editor() { return *panel_->Rule(); }

  testing::FakeProfile profile_;
  std::unique_ptr<MainWindow> window_;
  ParamsPanel* panel_ = nullptr;
};

TEST_F(RuleEntry, TheRuleNumberSetsTheFocusTableAndLambdaFollows) {
  ChooseAll(false);
  ASSERT_TRUE(Editor().RuleNumber()->isEnabled());
  Editor().RuleNumber()->setValue(110);
  EXPECT_EQ(WolframCode(Focus()), 110);
  // 110 is 01101110 in binary: five of the eight entries are 1, and 5 / 8 = 0.625.
  EXPECT_DOUBLE_EQ(testing::CAPeer::Lambda(Focus()), 0.625);
  // The other CAs kept their own tables.
  int others = 0;
  for (int i = 0; i < Pop().Count(); ++i) {
    if (Pop().GetCA(i) != &Focus()) others += WolframCode(*Pop().GetCA(i)) == 110;
  }
  // Another CA may hold rule 110 by chance, so the test fails only when all the others have it.
  EXPECT_LT(others, Pop().Count() - 1);
  // The table shows the rule: neighbourhood 110 has new state 1, 111 has 0.
  QTableWidget* table = Editor().Table();
  ASSERT_EQ(table->rowCount(), 8);
  // The row number read in binary is the neighbourhood, so row 6 is 110. Bit 6 of rule 110 is set
  // and bit 7 is clear, which gives the new states 1 and 0.
  EXPECT_EQ(table->item(6, 0)->text(), "110");
  EXPECT_EQ(table->item(6, 1)->text(), "1");
  EXPECT_EQ(table->item(7, 1)->text(), "0");
}

TEST_F(RuleEntry, DoItToAllReachesTheShownCAsOfTheSameSize) {
  CA& other = *Pop().GetCA(Pop().GetCA(0) == &Focus() ? 1 : 0);
  // With four states this table has 4 x 4 x 4 = 64 entries, so an 8-entry rule does not fit it and
  // the CA must be passed over.
  Size(other, 1, 4);
  ChooseAll(true);
  Editor().RuleNumber()->setValue(30);
  for (int i = 0; i < Pop().Count(); ++i) {
    CA& ca = *Pop().GetCA(i);
    if (&ca != &other) {
      EXPECT_EQ(WolframCode(ca), 30) << i;
    }
  }
  EXPECT_EQ(testing::CAPeer::States(other), 4);

  // A table entry typed in goes to all of them too; a state the CA does not
  // have is refused and the cell shows the entry again.
  Editor().Table()->item(0, 1)->setText("1");
  for (int i = 0; i < Pop().Count(); ++i) {
    CA& ca = *Pop().GetCA(i);
    if (&ca != &other) {
      // Rule 30 has bit 0 clear; setting entry 0 to 1 adds 1 and gives 31.
      EXPECT_EQ(WolframCode(ca), 31) << i;
    }
  }
  Editor().Table()->item(1, 1)->setText("2");
  EXPECT_EQ(WolframCode(Focus()), 31);
  // Rule 31 has bits 0 to 4 set, so entry 1 goes back to 1.
  EXPECT_EQ(Editor().Table()->item(1, 1)->text(), "1");
}

TEST_F(RuleEntry, LargeTablesAndAnalogCAsDisableTheEditorWithAReason) {
  struct Case {
    int type, radius, states;
    bool number, table;
    const char* why;
  } cases[] = {
      {kStandard, 1, 4, false, true, ""},
      {kStandard, 2, 4, false, false,
       "This CA's table has 1024 entries; tables of up to 256 entries can be typed."},
      {kWaveEquation, 1, 2, false, false, "Only a digital CA has a rule table."},
  };
  // Radius 2 means five cells, and 4 to the power of 5 is 1024 entries, above the limit. Radius 1
  // with four states gives 64, which can be typed but has no rule number here.
  for (const Case& c : cases) {
    Focus().Settype(c.type);
    // Only digital types get a radius and a number of states here.
    if (IsDigital(c.type)) Focus().Changeradiusandstates(c.radius, c.states);
    panel_->Refresh();
    EXPECT_EQ(Editor().RuleNumber()->isEnabled(), c.number) << c.why;
    EXPECT_EQ(Editor().Table()->isEnabled(), c.table) << c.why;
    EXPECT_EQ(Editor().Explanation()->text(), c.why);
  }
}

TEST_F(RuleEntry, ARuleEnteredIsUndoneAndRedone) {
  ChooseAll(false);
  // The eight entries are copied, because the table itself is about to be overwritten.
  const std::vector<uint8_t> before(testing::CAPeer::Lookup(Focus()).get(),
                                    testing::CAPeer::Lookup(Focus()).get() + 8);
  const double lambda = testing::CAPeer::Lambda(Focus());
  Editor().RuleNumber()->setValue(90);
  ASSERT_TRUE(window_->Action(kCmdUndo)->isEnabled());
  window_->Action(kCmdUndo)->trigger();
  EXPECT_EQ(std::vector<uint8_t>(testing::CAPeer::Lookup(Focus()).get(),
                                 testing::CAPeer::Lookup(Focus()).get() + 8),
            before);
  EXPECT_EQ(testing::CAPeer::Lambda(Focus()), lambda);
  window_->Action(kCmdRedo)->trigger();
  EXPECT_EQ(WolframCode(Focus()), 90);
}

}  // namespace
}  // namespace tivra
