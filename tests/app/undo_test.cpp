// Undo and redo on the real main window: a table of user actions, each
// compared through the population's state JSON before, after, undone and
// redone; what ticks made since an action stays; the stack's limits.

#include "ui/undo.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "engine/ca.h"
#include "lab/state_json.h"
#include "tests/support/ca_peer.h"
#include "tests/support/fake_host.h"

namespace tivra {
namespace {

// The actions of the table below reach the window through this fixture.
class UndoTest : public ::testing::Test {
 public:
  void SetUp() override {
    MainWindowOptions o;
    o.seed = 2024;
    o.profile = &profile_;
    o.idle_loop = false;
    // The path is read when the dialog would open, so a case only has to set next_path_ before it
    // triggers the command.
    o.file_chooser = [this](const FileDialogRequest&) { return next_path_; };
    o.message_box = [this](const MessageBoxRequest& m) {
      // Messages are kept as well as answered, so a test can fail on one that should not have
      // appeared.
      messages_.push_back(m.text);
      return MsgResult::Yes;
    };
    window_ = std::make_unique<MainWindow>(o);
    ASSERT_TRUE(window_->Ok());
    window_->View()->setFixedSize(480, 360);
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    QApplication::processEvents();
  }
  // The window goes first, while the profile and the members its callbacks use are still alive.
  void TearDown() override { window_.reset(); }

  std::string State() const {
    std::ostringstream out;
    lab::WriteStateJson(out, *window_->Population(), lab::RunInfo{2024, RandomKind::kClassic, 0});
    return out.str();
  }
  QJsonObject Focus() const {
    const QJsonObject all = QJsonDocument::fromJson(QByteArray::fromStdString(State())).object();
    const CAlist& p = *window_->Population();
    int focus = 0;
    for (int i = 0; i < p.Count(); ++i) {
      if (p.GetCA(i) == p.FocusCA()) focus = i;
    }
    return all["cas"].toArray()[focus].toObject();
  }
  void Run(int ticks) {
    for (int i = 0; i < ticks; ++i) window_->Cellmain();
  }
  void Trigger(int id) { window_->Action(id)->trigger(); }
  QString Text(int id) { return window_->Action(id)->text(); }
  QPoint Centre(int tile) {
    const CA* ca = window_->Population()->GetCA(tile);
    return {(testing::CAPeer::Minx(*ca) + testing::CAPeer::Maxx(*ca)) / 2,
            (testing::CAPeer::Miny(*ca) + testing::CAPeer::Maxy(*ca)) / 2};
  }
  // Presses the first button reading `text` in the panel of `command`.
  void PressInPanel(int command, const QString& text) {
    if (window_->PanelHandle(command) == nullptr) Trigger(command);
    Panel* panel = window_->PanelHandle(command);
    ASSERT_NE(panel, nullptr);
    for (QAbstractButton* b : panel->findChildren<QAbstractButton*>()) {
      if (b->text() == text && b->isEnabled()) {
        b->click();
        return;
      }
    }
    FAIL() << "no button " << text.toStdString();
  }

  testing::FakeProfile profile_;
  std::vector<std::string> messages_;
  QString next_path_;
  QTemporaryDir dir_;
  std::unique_ptr<MainWindow> window_;
};

struct ActionCase {
  const char* name;
  const char* undo_text;
  std::function<void(UndoTest&)> act;
  // By default there is nothing to prepare; cases that need a certain starting state replace this.
  std::function<void(UndoTest&)> setup = [](UndoTest&) {};
};

class UndoActions : public UndoTest, public ::testing::WithParamInterface<ActionCase> {
 public:
  void Act() { GetParam().act(*this); }
  void Prepare() { GetParam().setup(*this); }
};

// Undo puts back the state before the action, Redo the state after it,
// and each names the action.
TEST_P(UndoActions, UndoAndRedoGoBetweenBeforeAndAfter) {
  // The preparation runs before the step count is taken, so undo steps it leaves behind belong to
  // the baseline.
  Prepare();
  // Some ticks first, so the action meets a population that has already been running.
  Run(7);
  const std::string before = State();
  const size_t steps = window_->Undo().Steps();
  Act();
  // A message here would mean that the action reported something, for example a file that did not
  // load.
  ASSERT_TRUE(messages_.empty()) << messages_.front();
  const std::string after = State();
  // Without a real change the comparisons below would pass without proving anything.
  ASSERT_NE(after, before) << "the action changed nothing";
  EXPECT_EQ(Text(kCmdUndo), QString("&Undo ") + GetParam().undo_text);
  // A new action leaves nothing to redo, so the menu text carries no name.
  EXPECT_EQ(Text(kCmdRedo), "&Redo");

  Trigger(kCmdUndo);
  EXPECT_EQ(State(), before);
  EXPECT_EQ(Text(kCmdRedo), QString("&Redo ") + GetParam().undo_text);
  // Undo takes its step off the count again.
  EXPECT_EQ(window_->Undo().Steps(), steps);
  Trigger(kCmdRedo);
  EXPECT_EQ(State(), after);
  // A second undo shows that Redo put the step back in a usable form.
  Trigger(kCmdUndo);
  EXPECT_EQ(State(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Actions, UndoActions,
    ::testing::Values(
        ActionCase{"randomize", "Randomize", [](UndoTest& u) { u.Trigger(kCmdRandomize); }},
        ActionCase{
            "load_experiment", "Load Experiment",
            [](UndoTest& u) { u.window_->OpenFile(TIVRA_EXAMPLES_DIR "/lambda-sweep.CAS"); }},
        ActionCase{"load_experiment_from_menu", "Load Experiment",
                   [](UndoTest& u) {
                     u.next_path_ = TIVRA_EXAMPLES_DIR "/fermi-pasta-ulam.CAS";
                     u.Trigger(kCmdOpenExperiment);
                   }},
        ActionCase{
            "copy_mutations", "Copy Mutations",
            [](UndoTest& u) {
              // The command only starts a pick; the click on tile 4 completes it. Both together
              // must count as one step.
              u.Trigger(kCopyMutate);
              QTest::mouseClick(u.window_->View(), Qt::LeftButton, Qt::NoModifier, u.Centre(4));
            },
            [](UndoTest& u) { u.window_->OpenFile(TIVRA_EXAMPLES_DIR "/edge-of-chaos.CAS"); }},
        ActionCase{
            "copy_focus_onto_pick", "Copy Focus",
            [](UndoTest& u) {
              // Here too the menu command waits for a click, this time on tile 2, which receives
              // the copy.
              u.Trigger(kCopyOnto);
              QTest::mouseClick(u.window_->View(), Qt::LeftButton, Qt::NoModifier, u.Centre(2));
            },
            [](UndoTest& u) { u.window_->OpenFile(TIVRA_EXAMPLES_DIR "/edge-of-chaos.CAS"); }},
        ActionCase{"cas_panel_step", "CAs Change",
                   [](UndoTest& u) { u.PressInPanel(kParamsCommand, "+"); }},
        ActionCase{"world_more_cas", "World Change",
                   [](UndoTest& u) { u.PressInPanel(kZapCommand, "More CAs"); }},
        ActionCase{"world_seed", "World Change",
                   [](UndoTest& u) { u.PressInPanel(kZapCommand, "Seed"); }},
        ActionCase{"world_scroll_up_after_wire_view", "World Change",
                   [](UndoTest& u) { u.PressInPanel(kZapCommand, "Scroll Up"); },
                   [](UndoTest& u) { u.PressInPanel(kZapCommand, "Wire View"); }},
        ActionCase{"info_grid_set_up", "Information Grid Change",
                   [](UndoTest& u) { u.PressInPanel(kExperimentCommand, "OK"); }}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// A parameter change undone keeps the rows the ticks made since.
TEST_F(UndoTest, TheRowsOfTicksSinceTheActionStay) {
  Run(5);
  const QJsonObject before = Focus();
  PressInPanel(kParamsCommand, "+");
  // This makes sure the press changed the focus before the undo is judged.
  ASSERT_NE(Focus(), before);
  Run(4);
  // Taken after the ticks and before the undo, this holds the rows that must survive.
  const QJsonObject ticked = Focus();
  Trigger(kCmdUndo);
  const QJsonObject undone = Focus();
  // Running data has to match the state just before the undo, while the parameters below go back
  // to their values before the action.
  EXPECT_EQ(undone["source_row"], ticked["source_row"]);
  EXPECT_EQ(undone["time"], ticked["time"]);
  for (const char* key : {"time_step", "space_step", "max_intensity", "type_ca", "lambda"}) {
    EXPECT_EQ(undone[key], before[key]) << key;
  }
}

// Only the CAs the action changed go back: what changed on the others since
// (breeding, say) stays.
TEST_F(UndoTest, UndoLeavesTheCAsTheActionDidNotChange) {
  // With this choice the next press changes the focus alone, so the other CA is not part of the
  // recorded step.
  PressInPanel(kParamsCommand, "Do it to focus");
  CAlist& p = *window_->Population();
  // Picks CA 0, or CA 1 if CA 0 is the focus.
  CA* other = p.GetCA(p.GetCA(0) == p.FocusCA() ? 1 : 0);
  const QJsonObject focus_before = Focus();
  PressInPanel(kParamsCommand, "+");
  ASSERT_NE(Focus(), focus_before);
  // The change is made directly on the CA and so leaves no step of its own. 0.125 is exact in
  // binary, which allows the plain equality below.
  other->Set_time_step(0.125);
  Trigger(kCmdUndo);
  EXPECT_EQ(Focus(), focus_before);
  EXPECT_EQ(other->Get_time_step(), 0.125f);
}

TEST_F(UndoTest, ANewActionClearsRedoAndTheOldestStepsGoFirst) {
  Trigger(kCmdRandomize);
  Trigger(kCmdUndo);
  EXPECT_TRUE(window_->Action(kCmdRedo)->isEnabled());
  // This new action must drop the step that was waiting to be redone.
  Trigger(kCmdRandomize);
  EXPECT_FALSE(window_->Action(kCmdRedo)->isEnabled());
  // One step is already on the stack, so 104 more make 105 actions in all. The count must stop at
  // the limit instead of growing with them.
  for (int i = 0; i < 104; ++i) Trigger(kCmdRandomize);
  EXPECT_EQ(window_->Undo().Steps(), UndoStack::kMaxSteps);
}

TEST_F(UndoTest, APausedRunStaysPausedThroughUndoAndRedo) {
  Trigger(kCmdPause);
  Trigger(kCmdRandomize);
  // Randomize must not wake the run; otherwise the checks after the undo would say nothing about
  // undo.
  ASSERT_NE(window_->Population()->GetSleep(), 0);
  Trigger(kCmdUndo);
  EXPECT_NE(window_->Population()->GetSleep(), 0);
  // The check mark in the menu must agree with the population's own sleep flag.
  EXPECT_TRUE(window_->Action(kCmdPause)->isChecked());
  Trigger(kCmdRedo);
  EXPECT_NE(window_->Population()->GetSleep(), 0);
}

// The title names the file the population is open from as undo and redo
// leave it: through two opens, by a dialog and by Open Recent, and an
// action on the population in between that keeps the file.
TEST_F(UndoTest, TheTitleFollowsTheFileThroughUndoAndRedo) {
  const QString title = kMainTitle;
  const QString edge = TIVRA_EXAMPLES_DIR "/edge-of-chaos.CAS";
  const QString lambda = TIVRA_EXAMPLES_DIR "/lambda-sweep.CAS";
  next_path_ = edge;
  Trigger(kCmdOpenExperiment);
  Trigger(kCmdRandomize);
  window_->OpenFile(lambda);
  const QString named_edge = "edge-of-chaos.CAS - " + title;
  const QString named_lambda = "lambda-sweep.CAS - " + title;
  ASSERT_EQ(window_->windowTitle(), named_lambda);
  const struct {
    int command;
    QString title;
  } steps[] = {
      {kCmdUndo, named_edge},  // the second open
      {kCmdUndo, named_edge},  // Randomize
      {kCmdUndo, title},       // the first open
      {kCmdRedo, named_edge}, {kCmdRedo, named_edge}, {kCmdRedo, named_lambda},
  };
  for (const auto& step : steps) {
    Trigger(step.command);
    EXPECT_EQ(window_->windowTitle(), step.title) << Text(kCmdUndo).toStdString();
  }
}

TEST_F(UndoTest, AnActionThatChangesNothingLeavesNoStep) {
  // A stack of its own is used, so steps recorded by the window cannot interfere.
  UndoStack stack;
  CAlist& p = *window_->Population();
  // Begin and End bracket an action. Nothing changes between them, so End has to discard the step.
  stack.Begin(p, "Nothing");
  stack.End(p);
  EXPECT_FALSE(stack.CanUndo());
  EXPECT_EQ(stack.UndoText(), "Undo");
  // With nothing to go back to, Undo and Redo report false.
  EXPECT_FALSE(stack.Undo(p));
  EXPECT_FALSE(stack.Redo(p));
}

}  // namespace
}  // namespace tivra
