#include "lab/focus_rule.h"

#include <algorithm>

#include "engine/rule_table.h"

namespace tivra::lab {

void InstallWolframCode(CAlist& population, int code) {
  CA* ca = population.FocusCA();
  if (ca->Gettype() != kStandard) population.SetCAType(ca, kStandard);
  if (ca->Getradius() != 1 || ca->Getstates() != 2) ca->Changeradiusandstates(1, 2);
  SetWolframCode(*ca, code);
  ca->RefreshIfFocus();
}

void StartFromCenterCell(CAlist& population) {
  CA* ca = population.FocusCA();
  for (int i = 0; i < ca->Getrowwidth(); ++i) ca->Setsourcecell(i, 0);
  if (ca->Gethorzcount() > 0) ca->Setsourcecell(ca->Gethorzcount() / 2, 1);
}

}  // namespace tivra::lab
