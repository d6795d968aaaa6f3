// The World panel's logic through a fake view: the enabling of Reverse and
// Symmetrize, focus versus all, the number of CAs at its ends and the
// display-style tail.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "tests/support/ca_peer.h"
#include "tests/support/calist_peer.h"
#include "tests/ui/panels_fake_view.h"
#include "ui/panels/zap.h"

namespace tivra::testing {
namespace {

// A host that does what the main window does on a re-layout request: it
// wakes the population and lays the tiles out, and it records the view
// mode the population had at that moment.
class RelayoutHost : public FakeHost {
 public:
  void Relayout() override {
    FakeHost::Relayout();
    if (population == nullptr) return;
    viewmode_at_relayout = population->Getviewmode();
    population->SetSleep(0);
    population->Locate(GetClientSize().width, GetClientSize().height);
  }
  CAlist* population = nullptr;
  int viewmode_at_relayout = 0;
};

class ZapTest : public ::testing::Test {
 protected:
  ZapTest() : logic(world.view, HostedContext(), state) {}
  const PanelContext& HostedContext() {
    host.population = world.population.get();
    world.context.host = &host;
    testing::CAlistPeer::Host(*world.population) =
        &host;  // one main window for the panel and the population
    return world.context;
  }
  void Init() { logic.ZAPPROC(PanelMessage::InitDialog); }
  void Press(int id) { logic.ZAPPROC(PanelMessage::Command, id, Notify::Clicked); }
  FakeView& view() { return world.view; }

  PanelWorld world;
  RelayoutHost host;
  ZapState state;
  ZapLogic logic;
};

TEST_F(ZapTest, ReverseAndSymmetrizeFollowTheFocusType) {
  struct Row {
    int type;
    bool reverse, symmetrize;
  };
  const Row rows[] = {{kWaveEquation, false, false},
                      {kStandard, false, true},
                      {kReversible, true, true},
                      {kFermiPastaUlam, false, false}};
  Init();
  for (const Row& row : rows) {
    world.SetFocus(5);
    world.population->SetCAType(world.Focus(), static_cast<uint8_t>(row.type));
    logic.ZAPPROC(PanelMessage::Command, kRefreshCommand, Notify::None);
    EXPECT_EQ(view().IsEnabled(kZapReverse), row.reverse) << row.type;
    EXPECT_EQ(view().IsEnabled(kZapSymmetrize), row.symmetrize) << row.type;
  }
}

TEST_F(ZapTest, InitChecksTheGroupsFromTheState) {
  state.zapfocusflag = 1;
  world.population->Setshowvelocity(1);
  testing::CAlistPeer::Viewmode(*world.population) = kWireView;
  world.Focus()->Setshowmode(2);
  Init();
  EXPECT_EQ(view().CheckedOf(kZapToAll, kZapToFocus), kZapToFocus);
  EXPECT_EQ(view().CheckedOf(kZapCharge, kZapCurrent), kZapCurrent);
  EXPECT_EQ(view().CheckedOf(kCycleDown, kGraphView), kWireView);
  EXPECT_EQ(view().CheckedOf(kZapCellsAll, kZapCellsEven), kZapCellsEven);
}

// A digest of what the actions can change in a CA.
uint64_t Fingerprint(const CA& ca) {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
  for (int i = 0; i < testing::CAPeer::HorzCount(ca); ++i) mix(testing::CAPeer::SourceRow(ca)[i]);
  for (int i = 0; i < testing::CAPeer::Nabeoptions(ca); ++i) mix(testing::CAPeer::Lookup(ca)[i]);
  for (uint32_t c : testing::CAPeer::Colortable(ca)) mix(c);
  mix(static_cast<uint64_t>(testing::CAPeer::Showmode(ca)));
  return h;
}

TEST_F(ZapTest, ActionsReachTheFocusOrEveryShownCA) {
  const int actions[] = {kZapSeed,       kZapOneSeed, kZapWaveSeed,   kZapColor,
                         kZapParameters, kZapMutate,  kZapSymmetrize, kZapCellsOdd};
  for (int action : actions) {
    for (int to_focus = 0; to_focus <= 1; ++to_focus) {
      PanelWorld w;
      for (int i = 0; i < kMaxCAs; ++i) {
        w.population->SetCAType(w.At(i), kStandard);
        w.At(i)->Changeradiusandstates(2, 4);
        w.At(i)->Lambdalookup();
        w.At(i)->Seed();
      }
      w.SetFocus(4);
      ZapState s;
      ZapLogic l(w.view, w.context, s);
      l.ZAPPROC(PanelMessage::InitDialog);
      l.ZAPPROC(PanelMessage::Command, to_focus ? kZapToFocus : kZapToAll, Notify::Clicked);
      uint64_t before[kMaxCAs];
      for (int i = 0; i < kMaxCAs; ++i) before[i] = Fingerprint(*w.At(i));
      l.ZAPPROC(PanelMessage::Command, action, Notify::Clicked);
      for (int i = 0; i < kMaxCAs; ++i) {
        const bool reached = to_focus ? i == 4 : i < w.population->Count();
        EXPECT_EQ(Fingerprint(*w.At(i)) != before[i], reached)
            << "action " << action << (to_focus ? " to focus" : " to all") << ", CA " << i;
      }
    }
  }
}

TEST_F(ZapTest, CopyMutateAndBreedIgnoreTheFocusChoice) {
  for (int action : {kZapCopyMutate, kZapBreed}) {
    PanelWorld w;
    for (int i = 0; i < kMaxCAs; ++i) {
      w.population->SetCAType(w.At(i), kStandard);
      w.At(i)->Lambdalookup();
    }
    w.SetFocus(4);
    ZapState s;
    s.zapfocusflag = 1;
    ZapLogic l(w.view, w.context, s);
    uint64_t before[kMaxCAs];
    for (int i = 0; i < kMaxCAs; ++i) before[i] = Fingerprint(*w.At(i));
    l.ZAPPROC(PanelMessage::Command, action, Notify::Clicked);
    int changed = 0;
    for (int i = 0; i < w.population->Count(); ++i) {
      if (i != 4 && Fingerprint(*w.At(i)) != before[i]) ++changed;
    }
    EXPECT_GE(changed, 7) << "action " << action;
  }
}

TEST_F(ZapTest, NumberOfCAsAtTheEnds) {
  struct Row {
    int start_count, button, count_after, clears;
    int flag_after;
  };
  const Row rows[] = {
      {1, kZapLessCAs, 1, 0, 1},    // still refreshes
      {36, kZapMoreCAs, 36, 0, 0},  // nothing at all
      {9, kZapMoreCAs, 16, 2, 1},   // the count's own Clear and the panel's
      {9, kZapLessCAs, 4, 2, 1},
  };
  for (const Row& row : rows) {
    world.population->Changecount(row.start_count);
    host.clears = 0;
    host.TakePanelRefresh();
    Press(row.button);
    EXPECT_EQ(world.population->Count(), row.count_after) << row.start_count;
    EXPECT_EQ(host.clears, row.clears) << row.start_count;
    EXPECT_EQ(host.PanelRefreshRequested() ? 1 : 0, row.flag_after) << row.start_count;
    EXPECT_EQ(host.relayouts, 0) << row.start_count;
  }
}

TEST_F(ZapTest, MoreCAsWhileZoomedLeavesTheZoom) {
  world.population->Zoom(1);
  Press(kZapMoreCAs);
  EXPECT_EQ(world.population->Getzoom(), 0);
  EXPECT_EQ(world.population->Count(), 16);
  EXPECT_EQ(host.clears, 2);

  // At the end the count cannot change: the tiles are laid out again all the same.
  world.population->Changecount(36);
  world.population->Zoom(1);
  host.clears = 0;
  Press(kZapMoreCAs);
  EXPECT_EQ(world.population->Getzoom(), 0);
  EXPECT_EQ(host.relayouts, 1);
  EXPECT_EQ(host.clears, 0);
}

TEST_F(ZapTest, DisplayStyleWakesAPausedRunAndSwitchesTheMode) {
  struct Row {
    int id;
    uint8_t graph, wire, scroll;
  };
  const Row rows[] = {
      {kGraphView, 1, 0, 0}, {kWireView, 0, 1, 0}, {kCycleDown, 0, 0, 0}, {kScrollUp, 0, 0, 1}};
  Init();
  int previous = world.population->Getviewmode();
  for (const Row& row : rows) {
    world.population->SetSleep(1);
    host.relayouts = 0;
    Press(row.id);
    EXPECT_EQ(host.relayouts, 1) << row.id;
    EXPECT_EQ(host.viewmode_at_relayout, previous) << "laid out under the old mode, " << row.id;
    EXPECT_EQ(world.population->GetSleep(), 0) << row.id;
    EXPECT_EQ(world.population->Getviewmode(), row.id);
    EXPECT_EQ(world.population->Getgraphflag(), row.graph) << row.id;
    EXPECT_EQ(world.population->Getwireflag(), row.wire) << row.id;
    EXPECT_EQ(world.population->Getscrollflag(), row.scroll) << row.id;
    EXPECT_EQ(view().CheckedOf(kCycleDown, kGraphView), row.id);
    previous = row.id;
  }
}

TEST_F(ZapTest, CellsAndQuantityAreReCheckedFromTheState) {
  Init();
  Press(kZapToFocus);
  Press(kZapCellsEven);
  EXPECT_EQ(world.Focus()->Getshowmode(), 2);
  EXPECT_EQ(world.At(1)->Getshowmode(), 0);
  EXPECT_EQ(view().CheckedOf(kZapCellsAll, kZapCellsEven), kZapCellsEven);
  Press(kZapCurrent);
  EXPECT_EQ(world.population->Getshowvelocity(), 1);
  EXPECT_EQ(view().CheckedOf(kZapCharge, kZapCurrent), kZapCurrent);

  // A new focus shows its own cells on the next refresh.
  world.SetFocus(1);
  logic.ZAPPROC(PanelMessage::Command, kRefreshCommand, Notify::None);
  EXPECT_EQ(view().CheckedOf(kZapCellsAll, kZapCellsEven), kZapCellsAll);
}

TEST_F(ZapTest, MoveWritesThePositionAndExitCloses) {
  Init();
  view().position = {40, 50};
  logic.ZAPPROC(PanelMessage::Move);
  EXPECT_EQ(world.profile.values["Tivra/ZAPX"], "40");
  EXPECT_EQ(world.profile.values["Tivra/ZAPY"], "50");
  Press(kZapExit);
  logic.ZAPPROC(PanelMessage::RButtonDown);
  EXPECT_EQ(view().closes, 2);
}

}  // namespace
}  // namespace tivra::testing
