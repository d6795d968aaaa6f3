#include "web/control_table.h"

#include <initializer_list>

#include "engine/parameters.h"
#include "ui/panels/cycle.h"
#include "ui/panels/params.h"

namespace tivra::web {

namespace {

struct Row {
  const char* key;
  int minus, text, plus;
};

void AppendRow(std::string& out, const Row& row) {
  const Parameter* p = FindParameter(row.key);
  const char* label = p != nullptr && p->panel_label != nullptr ? p->panel_label : row.key;
  const char* chain =
      p != nullptr && p->chain_panel_label != nullptr ? p->chain_panel_label : label;
  // Labels are the program's own plain texts: no character needs escaping.
  out += "{\"key\":\"" + std::string(row.key) + "\",\"minus\":" + std::to_string(row.minus) +
         ",\"text\":" + std::to_string(row.text) + ",\"plus\":" + std::to_string(row.plus) +
         ",\"label\":\"" + label + "\",\"chain_label\":\"" + chain + "\"}";
}

}  // namespace

std::string ParameterRowsJson() {
  std::string out = "{\"cas\":[";
  for (int row = 0; row < 12; ++row) {
    if (row) out += ',';
    AppendRow(out, {kParamRowKeys[row], 2 * row + 1, kParamValueTexts[row], 2 * row});
  }
  out += "],\"breeding\":[";
  bool first = true;
  for (const Row& row :
       {Row{"breedcycle", kCycleStepsDown, kCycleStepsText, kCycleStepsUp},
        Row{"fail_stripe", kCycleFailDown, kCycleFailText, kCycleFailUp},
        Row{"target_entropy", kCycleGoalDown, kCycleGoalText, kCycleGoalUp},
        Row{"entropy_bonus", kCycleBonusDown, kCycleBonusText, kCycleBonusUp},
        Row{"mutation_strength", kCycleMutationDown, kCycleMutationText, kCycleMutationUp}}) {
    if (!first) out += ',';
    first = false;
    AppendRow(out, row);
  }
  return out + "]}";
}

}  // namespace tivra::web
