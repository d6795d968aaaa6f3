#pragma once
// What every CA must satisfy whatever a file held: used by the file tests and
// the fuzzers. Returns an empty string for a valid CA, else what is wrong.

#include <cmath>
#include <string>
#include <vector>

#include "engine/ca.h"
#include "engine/calist.h"
#include "engine/parameters.h"

namespace tivra::testing {

// Every single-precision value of the parameter table: the physical
// parameters, the quantities derived from them and the clock.
inline std::vector<float> PhysicalParameters(const CA& ca) {
  std::vector<float> values;
  for (const Parameter& p : CAParameters()) {
    if (p.type == ParamType::kFloat) values.push_back(static_cast<float>(p.get(ca)));
  }
  return values;
}

inline std::string CheckCAValid(const CA& ca) {
  auto fail = [](const std::string& s) { return s; };
  if (ca.type_ca < kStandard || ca.type_ca > kFermiPastaUlam) {
    return fail("type " + std::to_string(ca.type_ca));
  }
  if (ca.sourcerowindex > 15 || ca.targetrowindex > 15 || ca.pastrowindex > 15 ||
      ca.sourcerowindex == ca.targetrowindex) {
    return fail("ring indices");
  }
  if (ca.source_row != ca.rowbuffer[ca.sourcerowindex].get() ||
      ca.target_row != ca.rowbuffer[ca.targetrowindex].get() ||
      ca.past_row != ca.rowbuffer[ca.pastrowindex].get()) {
    return fail("row pointers");
  }
  if (ca.wavesourceindex > 1 || ca.wavetargetindex > 1 ||
      ca.wavesourceindex == ca.wavetargetindex ||
      ca.wave_source_row != ca.waverowbuffer[ca.wavesourceindex].get() ||
      ca.wave_target_row != ca.waverowbuffer[ca.wavetargetindex].get()) {
    return fail("wave row pointers");
  }
  if (ca.horz_count < 0 || ca.horz_count > W) return fail("horz_count");

  if (IsDigital(ca.type_ca)) {
    bool preset = false;
    for (int row = 0; row < 11; ++row)
      preset = preset || (RADIUS[row] == ca.radius && STATES[row] == ca.states);
    if (!preset)
      return fail("digital size " + std::to_string(ca.radius) + "/" + std::to_string(ca.states));
    int bits = 0;
    while ((1 << bits) < ca.states) ++bits;
    long options = 1;
    for (int i = 0; i < 2 * ca.radius + 1; ++i) options *= ca.states;
    if (ca.statebits != bits || ca.nabesize != 2 * ca.radius + 1 || ca.nabeoptions != options ||
        ca.mask != options - 1) {
      return fail("derived digital sizes");
    }
    for (long i = 0; i < options; ++i) {
      if (ca.lookup[i] >= ca.states) return fail("lookup entry " + std::to_string(i));
    }
    for (int i = 0; i < ca.horz_count; ++i) {
      if (ca.source_row[i] >= ca.states) return fail("source cell " + std::to_string(i));
      if (ca.type_ca == kReversible && ca.past_row[i] >= ca.states) {
        return fail("past cell " + std::to_string(i));
      }
    }
    return {};
  }

  if (ca.radius != 1 || ca.states != 256 || ca.nabeoptions != 256 || ca.nabesize != 0) {
    return fail("analog sizes");
  }
  for (float p : PhysicalParameters(ca)) {
    if (!std::isfinite(p)) return fail("a physical parameter is not finite");
  }
  if (ca.time_step == 0 || ca.space_step == 0 || ca.mass == 0) return fail("zero step or mass");
  if (!(ca.max_intensity > 0) || !(ca.max_velocity > 0)) return fail("ranges");
  if (ca.band_count < 2 || ca.band_count > 255) return fail("band count");
  for (int i = 0; i < W; ++i) {
    if (!std::isfinite(ca.wave_source_row[i].intensity) ||
        !std::isfinite(ca.wave_source_row[i].velocity)) {
      return fail("wave cell " + std::to_string(i));
    }
  }
  return {};
}

inline std::string CheckPopulationValid(const CAlist& p) {
  if (p.Count() < 1 || p.Count() > kMaxCAs) return "count " + std::to_string(p.Count());
  bool shown = false;
  for (int i = 0; i < p.Count(); ++i) shown = shown || p.FocusCA() == p.GetCA(i);
  if (!shown) return "focus is not shown";
  if (p.Countperedge() < 1 || p.Countperedge() * p.Countperedge() < p.Count()) {
    return "CA count per edge " + std::to_string(p.Countperedge());
  }
  if (!std::isfinite(p.Getmutation())) return "mutation strength";
  for (int i = 0; i < p.Built(); ++i) {
    std::string e = CheckCAValid(*p.GetCA(i));
    if (!e.empty()) return "CA " + std::to_string(i) + ": " + e;
  }
  return {};
}

}  // namespace tivra::testing
