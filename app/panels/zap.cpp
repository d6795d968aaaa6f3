#include "app/panels/zap.h"

#include "engine/ca.h"
#include "engine/calist.h"

namespace tivra {

// A focus CA must exist whenever a message arrives, since its type is read before anything else.
bool ZapLogic::ZAPPROC(PanelMessage message, int id, Notify notify) {
  (void)notify;
  // The two rule operations follow the focus CA's type on every message.
  const int type = Focus()->Gettype();
  view_.SetEnabled(kZapReverse, type == kReversible);
  view_.SetEnabled(kZapSymmetrize, type == kStandard || type == kReversible);

  if (AnswerWindowMessage(message, view_, context_.profile, "ZAPX", "ZAPY")) return true;
  switch (message) {
    case PanelMessage::InitDialog:
      // The flag is the offset from the first id: 1 gives 140 + 1 = 141, which checks kZapToFocus.
      CheckRadioButton(view_, kZapToAll, kZapToFocus, kZapToAll + state_.zapfocusflag);
      CheckGroups();
      return true;
    case PanelMessage::Command:
      Command(id);
      return true;
    default:
      return false;
  }
}

void ZapLogic::Command(int id) {
  CAlist* population = context_.population;
  CA* focus = Focus();
  switch (id) {
    case kZapToAll:
      state_.zapfocusflag = 0;
      break;
    case kZapToFocus:
      state_.zapfocusflag = 1;
      break;
    case kZapMutate:
      if (ToFocus()) {
        focus->Mutate(population->Getmutation());
      } else {
        population->Mutate();
      }
      update_flag = 1;
      break;
    case kZapSeed:
      ToFocus() ? focus->Seed() : population->Seed();
      break;
    case kZapOneSeed:
      ToFocus() ? focus->Oneseed() : population->Oneseed();
      break;
    case kZapWaveSeed:
      ToFocus() ? focus->Sineseed() : population->Sineseed();
      break;
    case kZapSymmetrize:
      ToFocus() ? focus->Symmetrize() : population->Symmetrize();
      update_flag = 1;
      break;
    case kZapReverse:
      ToFocus() ? focus->Reverse() : population->Reverse();
      break;
    case kZapCopyMutate:
      population->Copymutate();
      break;
    case kZapBreed:
      population->Breed();
      break;
    case kZapColor:
      ToFocus() ? focus->Setcolortable() : population->Setcolortable();
      update_flag = 1;
      break;
    case kZapParameters:
      if (ToFocus()) {
        focus->Lambdalookup();
        focus->Seed();
      } else {
        population->Lambdalookup();
        population->Seed();
      }
      update_flag = 1;
      break;
    case kZapLessCAs:
      ChangeCount(-1);
      update_flag = 1;
      break;
    case kZapMoreCAs:
      ChangeCount(1);
      break;
    case kCycleDown:
    case kScrollUp:
    case kWireView:
    case kGraphView:
      population->Chooseviewmode(id);
      CheckGroups();
      break;
    case kZapCharge:
    case kZapCurrent:
      population->Setshowvelocity(id - kZapCharge);
      CheckGroups();
      break;
    case kZapCellsAll:
    case kZapCellsOdd:
    case kZapCellsEven:
      ToFocus() ? focus->Setshowmode(id - kZapCellsAll)
                : population->Setshowmode(id - kZapCellsAll);
      CheckGroups();
      break;
    case kRefreshCommand:
      CheckGroups();
      break;
    case kZapExit:
      view_.Close();
      break;
    default:
      break;
  }
}

void ZapLogic::ChangeCount(int updown) {
  // The count stays a perfect square: with 5 per edge, -1 asks for 16 CAs and 1 asks for 36.
  const int edge = context_.population->Countperedge() + updown;
  context_.population->Recount(edge * edge);
}

// Reverses the offsets used in Command: a show mode of 2 checks 1990 + 2 = 1992. The show mode is
// read from the focus CA alone, even when it was set on the whole population.
void ZapLogic::CheckGroups() {
  CAlist* population = context_.population;
  CheckRadioButton(view_, kCycleDown, kGraphView, population->Getviewmode());
  CheckRadioButton(view_, kZapCellsAll, kZapCellsEven, kZapCellsAll + Focus()->Getshowmode());
  CheckRadioButton(view_, kZapCharge, kZapCurrent, kZapCharge + population->Getshowvelocity());
}

}  // namespace tivra
