#include "ui/panels/cycle.h"

#include <utility>

#include "engine/ca.h"
#include "engine/calist.h"
#include "engine/parameters.h"

namespace tivra {

namespace {

const Parameter& Param(const char* key) { return *FindParameter(key); }

// "title = value" of a population parameter, as its panel shows it.
void ShowPopulationValue(PanelView& view, int id, const char* key, const CAlist& population) {
  const Parameter& p = Param(key);
  dlabel(view, id, p.panel_label, p.get_population(population) * p.panel_scale);
}

}  // namespace

bool CycleLogic::CYCLEPROC(PanelMessage message, int id, Notify notify) {
  (void)notify;
  const bool breeding = context_.population->Getbreedflag() != 0;
  view_.SetChecked(kCycleBreeding, breeding);
  view_.SetEnabled(kCycleStepsText, breeding);

  if (AnswerWindowMessage(message, view_, context_.profile, "CYCLEX", "CYCLEY")) return true;
  switch (message) {
    case PanelMessage::InitDialog:
      CheckFlags();
      view_.ResetList(kCycleMethodList);
      view_.AddItem(kCycleMethodList, "Zap");
      view_.AddItem(kCycleMethodList, "Clone");
      view_.AddItem(kCycleMethodList, "Breed");
      showcycleparams();
      return true;
    case PanelMessage::Command:
      Command(id);
      return id == kCycleExit || id == kRefreshCommand;
    default:
      return false;
  }
}

void CycleLogic::Command(int id) {
  CAlist* population = context_.population;
  switch (id) {
    case kCycleExit:
      view_.Close();
      break;
    case kCycleBreeding: {
      population->Setbreedflag(population->Getbreedflag() != 0 ? 0 : 1);
      population->Resetscores();
      context_.host->RequestPanelRefresh();
      const bool breeding = population->Getbreedflag() != 0;
      view_.SetChecked(kCycleBreeding, breeding);
      view_.SetEnabled(kCycleStepsText, breeding);
      break;
    }
    case kCycleStepsUp:
    case kCycleStepsDown:
      if (population->Getbreedflag() != 0) {
        Param("breedcycle").step_population(*population, id == kCycleStepsUp ? 1 : -1);
        Refresh();
      }
      break;
    case kCycleMethodList: {
      const int selection = DropListChoice(view_, kCycleMethodList, state_.drop3);
      if (selection >= 0 && (selection & 0xFF) <= 2) {
        population->SetEvolve(static_cast<unsigned char>(selection & 0xFF));
        Refresh();
      }
      break;
    }
    case kCycleFailUp:
    case kCycleFailDown:
      Param("fail_stripe").step_all(*population, id == kCycleFailUp ? 1 : -1);
      Refresh();
      break;
    case kCycleGoalUp:
      state_.entropy += 0.1;
      if (state_.entropy > 0.9) state_.entropy = 0.9;
      population->Changeentropy(state_.entropy);
      Refresh();
      break;
    case kCycleGoalDown:
      state_.entropy -= 0.1;
      if (state_.entropy < 0.1) state_.entropy = 0.1;
      population->Changeentropy(state_.entropy);
      Refresh();
      break;
    case kCycleBonusUp:
    case kCycleBonusDown:
      Param("entropy_bonus").step_all(*population, id == kCycleBonusUp ? 1 : -1);
      Refresh();
      break;
    case kCycleMutateFlag:
      population->Setmutateflag(population->Getmutateflag() != 0 ? 0 : 1);
      view_.SetChecked(kCycleMutateFlag, population->Getmutateflag() != 0);
      break;
    case kCycleZapOnStripe:
      population->Setstripekillflag(population->Getstripekillflag() != 0 ? 0 : 1);
      view_.SetChecked(kCycleZapOnStripe, population->Getstripekillflag() != 0);
      break;
    case kCycleReseedOnStripe:
      population->Setstripeseedflag(population->Getstripeseedflag() != 0 ? 0 : 1);
      view_.SetChecked(kCycleReseedOnStripe, population->Getstripeseedflag() != 0);
      break;
    case kCycleMutationUp:
    case kCycleMutationDown:
      Param("mutation_strength").step_population(*population, id == kCycleMutationUp ? 1 : -1);
      Refresh();
      break;
    case kRefreshCommand:
      CheckFlags();
      showcycleparams();
      break;
    default:
      break;
  }
}

void CycleLogic::CheckFlags() {
  CAlist* population = context_.population;
  view_.SetChecked(kCycleBreeding, population->Getbreedflag() != 0);
  view_.SetChecked(kCycleMutateFlag, population->Getmutateflag() != 0);
  view_.SetChecked(kCycleZapOnStripe, population->Getstripekillflag() != 0);
  view_.SetChecked(kCycleReseedOnStripe, population->Getstripeseedflag() != 0);
}

void CycleLogic::showcycleparams() {
  CAlist* population = context_.population;
  CA* focus = Focus();
  state_.entropy = focus->Gettargetentropy();
  if (!view_.IsDropped(kCycleMethodList)) {
    view_.SetSelection(kCycleMethodList, population->Getevolve());
  }
  ShowPopulationValue(view_, kCycleMutationText, "mutation_strength", *population);
  dlabel(view_, kCycleGoalText, Param("target_entropy").panel_label, state_.entropy);
  for (const auto& [id, key] :
       {std::pair{kCycleFailText, "fail_stripe"}, std::pair{kCycleBonusText, "entropy_bonus"}}) {
    dlabel(view_, id, Param(key).panel_label, Param(key).get(*focus));
  }
  ShowPopulationValue(view_, kCycleStepsText, "breedcycle", *population);
}

}  // namespace tivra
