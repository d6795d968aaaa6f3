#pragma once
// The Breeding panel's logic (dialog "CYCLE"): the breeding cycle switch and
// length, the evolve method, the fitness settings, the stripe reactions and
// the mutation strength. Every setting acts on the whole population; the
// per-CA numbers shown are the focus CA's.

#include <cstdint>

#include "engine/calist.h"
#include "ui/panels/panel_context.h"
#include "ui/panels/panel_view.h"

namespace tivra {

// Control ids.
enum : int {
  kCycleExit = 2,
  kCycleBreeding = 210,
  kCycleStepsDown = 117,
  kCycleStepsText = 180,
  kCycleStepsUp = 116,
  kCycleMethodList = 131,
  kCycleFailDown = 119,
  kCycleFailText = 182,
  kCycleFailUp = 118,
  kCycleGoalDown = 113,
  kCycleGoalText = 190,
  kCycleGoalUp = 112,
  kCycleBonusDown = 201,
  kCycleBonusText = 191,
  kCycleBonusUp = 200,
  kCycleMutateFlag = 114,
  kCycleZapOnStripe = 186,
  kCycleReseedOnStripe = 115,
  kCycleMutationDown = 626,
  kCycleMutationText = 627,
  kCycleMutationUp = 625,
};

// What outlives the panel.
struct CycleState {
  double entropy = 0.5;  // working copy of the entropy goal, reloaded at each refresh
  uint8_t drop3 = 0;     // the method list was seen open
};

class CycleLogic {
 public:
  CycleLogic(PanelView& view, const PanelContext& context, CycleState& state)
      : view_(view), context_(context), state_(state) {}

  // The dialog procedure; true when the message was handled.
  bool CYCLEPROC(PanelMessage message, int id = 0, Notify notify = Notify::None);

  void showcycleparams();

 private:
  CA* Focus() const { return context_.population->FocusCA(); }
  void Command(int id);
  void CheckFlags();
  void Refresh() { CYCLEPROC(PanelMessage::Command, kRefreshCommand); }

  PanelView& view_;
  PanelContext context_;
  CycleState& state_;
};

}  // namespace tivra
