#pragma once
// The World panel's logic (dialog "ZAP"): seeding, symmetrizing, reversing,
// mutating, breeding, new colours and rule tables, the number of CAs and how
// they are drawn, on the whole population or the focus CA. All work is
// delegated to the population and the CAs; this fixes which operation each
// control calls and what follows on the main window and the refresh flag.

#include "engine/calist.h"
#include "ui/panels/panel_context.h"
#include "ui/panels/panel_view.h"

namespace tivra {

// Control ids (the view-mode radio buttons are the view-mode values 648 ... 651).
enum : int {
  kZapToAll = 140,
  kZapToFocus = 141,
  kZapColor = 60,
  kZapParameters = 61,
  kZapLessCAs = 45,
  kZapMoreCAs = 46,
  kZapCellsAll = 1990,
  kZapCellsOdd = 1991,
  kZapCellsEven = 1992,
  kZapCharge = 751,
  kZapCurrent = 752,
  kZapMutate = 62,
  kZapSeed = 47,
  kZapOneSeed = 42,
  kZapWaveSeed = 40,
  kZapSymmetrize = 41,
  kZapReverse = 39,
  kZapCopyMutate = 43,
  kZapBreed = 44,
  kZapExit = 2,
};

// What outlives the panel.
struct ZapState {
  int zapfocusflag = 0;  // 0: the whole population, 1: the focus CA
};

class ZapLogic {
 public:
  ZapLogic(PanelView& view, const PanelContext& context, ZapState& state)
      : view_(view), context_(context), state_(state) {}

  // The dialog procedure; true when the message was handled.
  bool ZAPPROC(PanelMessage message, int id = 0, Notify notify = Notify::None);

 private:
  CA* Focus() const { return context_.population->FocusCA(); }
  bool ToFocus() const { return state_.zapfocusflag == 1; }
  void Command(int id);
  void ChangeCount(int updown);
  void CheckGroups();

  PanelView& view_;
  PanelContext context_;
  ZapState& state_;
};

}  // namespace tivra
