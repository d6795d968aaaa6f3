#include "cli/focus_rule.h"

#include <algorithm>

namespace tivra::cli {

void InstallWolframCode(CAlist& population, int code) {
  CA* ca = population.FocusCA();
  if (ca->Gettype() != kStandard) population.SetCAType(ca, kStandard);
  if (ca->Getradius() != 1 || ca->Getstates() != 2) ca->Changeradiusandstates(1, 2);
  for (int c = 0; c < 8; ++c) ca->lookup[c] = static_cast<uint8_t>((code >> c) & 1);
  ca->Computeactual_lambda();
  ca->lambda = std::clamp(ca->actual_lambda, 0.1, 0.9);
  ca->Resetfreq();
  ca->RefreshIfFocus();
}

void StartFromCenterCell(CAlist& population) {
  CA* ca = population.FocusCA();
  std::fill_n(ca->source_row, ca->row_width, uint8_t{0});
  if (ca->horz_count > 0) ca->source_row[ca->horz_count / 2] = 1;
}

}  // namespace tivra::cli
