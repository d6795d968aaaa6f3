// Digital rules: the rule table drawn from lambda, its edits and symmetries,
// and the two row steps.

#include <cstring>

#include "engine/ca.h"
#include "engine/calist.h"
#include "engine/random.h"

namespace tivra {

namespace {

uint8_t RandomActiveState(int states) {
  return static_cast<uint8_t>(Random(static_cast<uint16_t>(states - 1)) + 1);
}

}  // namespace

void CA::Lambdalookup() {
  for (int i = 0; i < nabeoptions; ++i) {
    const float r = Randomreal();
    lookup[i] = r >= lambda ? 0 : RandomActiveState(states);
  }
  // This order differs from the constructor's; files and runs depend on it.
  time_step = static_cast<float>(0.5 * Randomreal() + 0.0001);
  space_step = static_cast<float>(0.5 * Randomreal() + 0.0001);
  mass = static_cast<float>(5.0 * Randomreal() + 0.1);
  friction_multiplier = static_cast<float>(0.5 * Randomreal());
  spring_multiplier = static_cast<float>(5.0 * Randomreal() + 0.1);
  frequency_multiplier = static_cast<float>(10.0 * Randomreal() + 1.0);
  max_intensity = static_cast<float>(498.0 * Randomreal() + 2.0);
  const double m = max_intensity;
  driver_multiplier = static_cast<float>(Randomreal() * (m / 2.0) + m / 4.0);
  max_velocity = static_cast<float>(99.0 * Randomreal() + 1.0);
  Adjust_acceleration_multiplier();
  Resetfreq();
  Computeactual_lambda();
  if (IsFocus()) update_flag = 1;
}

namespace {

// Moves lambda to `target` (clamped to [0.1, 0.9]) and edits the table so
// that the expected share of active entries follows; `raise` picks the branch.
void MoveLambda(CA& ca, double target, bool use_request_sign, float increment) {
  const float oldlambda = static_cast<float>(ca.lambda);
  double l = target;
  if (l > 0.9) l = 0.9;
  if (!(l >= 0.1)) l = 0.1;
  ca.lambda = l;
  const bool raise = use_request_sign ? increment > 0 : static_cast<float>(l - oldlambda) > 0;
  if (raise) {
    const float flip_prob = static_cast<float>((l - oldlambda) / (1.0 - oldlambda));
    for (int i = 0; i < ca.nabeoptions; ++i) {
      if (ca.lookup[i] != 0) continue;
      if (Randomreal() < flip_prob) ca.lookup[i] = RandomActiveState(ca.states);
    }
  } else {
    const float flip_prob = static_cast<float>((oldlambda - l) / oldlambda);
    for (int i = 0; i < ca.nabeoptions; ++i) {
      if (ca.lookup[i] == 0) continue;
      if (Randomreal() < flip_prob) ca.lookup[i] = 0;
    }
  }
  ca.Computeactual_lambda();
  ca.Resetfreq();
}

}  // namespace

void CA::Changelambda(float increment) { MoveLambda(*this, lambda + increment, true, increment); }

void CA::Setlambda(float newlambda) { MoveLambda(*this, newlambda, false, 0.0f); }

void CA::Computeactual_lambda() {
  if (!IsDigital(type_ca) || nabeoptions == 0) return;
  int active = 0;
  for (int i = 0; i < nabeoptions; ++i) active += lookup[i] != 0;
  actual_lambda = static_cast<double>(active) / nabeoptions;
}

void CA::Symmetrize() {
  if (!IsDigital(type_ca)) return;
  const int digit_mask = states - 1;
  for (int i = 0; i < nabeoptions; ++i) {
    int mirror = 0;
    int rest = i;
    for (int k = 0; k < nabesize; ++k) {
      mirror = (mirror << statebits) | (rest & digit_mask);
      rest >>= statebits;
    }
    if (i < mirror) lookup[mirror] = lookup[i];
  }
}

void CA::Reverse() {
  if (type_ca != kReversible) return;
  for (int i = 0; i < horz_count; ++i) {
    const uint8_t t = source_row[i];
    source_row[i] = past_row[i];
    past_row[i] = t;
  }
}

void CA::Resetfreq() {
  cellcount = 0;
  std::memset(freqlookup.get(), 0, sizeof(uint32_t) * nabeoptions);
}

namespace {

// The sliding code over one row; `Cell` writes the new state of cell i.
template <typename Cell>
void SlideRow(CA& ca, Cell cell) {
  const int n = ca.horz_count;
  const int r = ca.radius;
  const int sb = ca.statebits;
  const unsigned mask = ca.mask;
  const uint8_t* src = ca.source_row;
  const bool count = ca.entropyflag != 0;
  uint32_t* freq = ca.freqlookup.get();
  unsigned code = 0;
  if (ca.wrapflag) {
    for (int j = n - r; j < n; ++j) code = (code | src[j]) << sb;
  }
  for (int j = 0; j < r; ++j) code = (code | src[j]) << sb;
  code = (code | src[r]) & mask;
  cell(0, code);
  if (count) ++freq[code];
  for (int i = 1; i < n - r; ++i) {
    code = ((code << sb) | src[i + r]) & mask;
    cell(i, code);
    if (count) ++freq[code];
  }
  for (int i = n - r; i < n; ++i) {
    code = (code << sb) & mask;
    if (ca.wrapflag) code = (code | src[i + r - n]) & mask;
    cell(i, code);
    if (count) ++freq[code];
  }
  if (count) ca.cellcount += n;
}

}  // namespace

void CA::StandardRow() {
  if (!RowFits()) return;
  uint8_t* dst = target_row;
  const uint8_t* table = lookup.get();
  SlideRow(*this, [dst, table](int i, unsigned code) { dst[i] = table[code]; });
}

void CA::ReversibleRow() {
  if (!RowFits()) return;
  uint8_t* dst = target_row;
  const uint8_t* past = past_row;
  const uint8_t* table = lookup.get();
  const int s = states;
  SlideRow(*this, [dst, past, table, s](int i, unsigned code) {
    dst[i] = static_cast<uint8_t>((table[code] + s - past[i]) & (s - 1));
  });
  pastrowindex = static_cast<uint8_t>((pastrowindex + 1) % 16);
  past_row = rowbuffer[pastrowindex].get();
}

void CA::StandardUpdate(DC hdc) {
  if (!RowFits()) return;
  StandardRow();
  if (generatorflag) generator_ptr->Step();
  Show(hdc);
}

void CA::ReversibleUpdate(DC hdc) {
  if (!RowFits()) return;
  ReversibleRow();
  if (generatorflag) generator_ptr->Step();
  Show(hdc);
}

}  // namespace tivra
