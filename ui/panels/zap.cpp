#include "ui/panels/zap.h"

#include "engine/ca.h"
#include "engine/calist.h"
#include "ui/panels/focus_or_all.h"

namespace tivra {

bool ZapLogic::ZAPPROC(PanelMessage message, int id, Notify notify) {
  (void)notify;
  // The two rule operations follow the focus CA's type on every message.
  const int type = Focus()->Gettype();
  view_.SetEnabled(kZapReverse, type == kReversible);
  view_.SetEnabled(kZapSymmetrize, type == kStandard || type == kReversible);

  if (AnswerWindowMessage(message, view_, context_.profile, "ZAPX", "ZAPY")) return true;
  switch (message) {
    case PanelMessage::InitDialog:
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
  switch (id) {
    case kZapToAll:
      state_.zapfocusflag = 0;
      break;
    case kZapToFocus:
      state_.zapfocusflag = 1;
      break;
    case kZapMutate:
      FocusOrAll(
          *population, ToFocus(), [&](CA& ca) { ca.Mutate(population->Getmutation()); },
          [](CAlist& all) { all.Mutate(); });
      context_.host->RequestPanelRefresh();
      break;
    case kZapSeed:
      FocusOrAll(*population, ToFocus(), &CA::Seed, &CAlist::Seed);
      break;
    case kZapOneSeed:
      FocusOrAll(*population, ToFocus(), &CA::Oneseed, &CAlist::Oneseed);
      break;
    case kZapWaveSeed:
      FocusOrAll(*population, ToFocus(), &CA::Sineseed, &CAlist::Sineseed);
      break;
    case kZapSymmetrize:
      FocusOrAll(*population, ToFocus(), &CA::Symmetrize, &CAlist::Symmetrize);
      context_.host->RequestPanelRefresh();
      break;
    case kZapReverse:
      FocusOrAll(*population, ToFocus(), &CA::Reverse, &CAlist::Reverse);
      break;
    case kZapCopyMutate:
      population->Copymutate();
      break;
    case kZapBreed:
      population->Breed();
      break;
    case kZapColor:
      FocusOrAll(*population, ToFocus(), &CA::Setcolortable, &CAlist::Setcolortable);
      context_.host->RequestPanelRefresh();
      break;
    case kZapParameters:
      FocusOrAll(*population, ToFocus(), &CA::Lambdalookup, &CAlist::Lambdalookup);
      FocusOrAll(*population, ToFocus(), &CA::Seed, &CAlist::Seed);
      context_.host->RequestPanelRefresh();
      break;
    case kZapLessCAs:
      ChangeCount(-1);
      context_.host->RequestPanelRefresh();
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
      FocusOrAll(*population, ToFocus(), &CA::Setshowmode, &CAlist::Setshowmode, id - kZapCellsAll);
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
  const int edge = context_.population->Countperedge() + updown;
  context_.population->Recount(edge * edge);
}

void ZapLogic::CheckGroups() {
  CAlist* population = context_.population;
  CheckRadioButton(view_, kCycleDown, kGraphView, population->Getviewmode());
  CheckRadioButton(view_, kZapCellsAll, kZapCellsEven, kZapCellsAll + Focus()->Getshowmode());
  CheckRadioButton(view_, kZapCharge, kZapCurrent, kZapCharge + population->Getshowvelocity());
}

}  // namespace tivra
