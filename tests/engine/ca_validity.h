/*
 * Checks the internal state of one CA, or of a whole population, and reports the first broken rule
 * as text. CheckPopulationValid tests the list's count, focus and grid, then passes its built CAs
 * to CheckCAValid and puts the index of a failing one before the message. CheckCAValid starts with
 * the rules both families share, then splits: a digital CA returns after its table and cell
 * checks, and the rest are held to the analog rules. The order matters, because indices and sizes
 * proved early serve later as subscripts and loop limits.
 */
#pragma once
// What every CA must satisfy whatever a file held: used by the file tests and
// the fuzzers. Returns an empty string for a valid CA, else what is wrong.

#include <cmath>
#include <string>
#include <vector>

#include "engine/ca.h"
#include "engine/calist.h"
#include "engine/parameters.h"
#include "tests/support/ca_peer.h"

namespace tivra::testing {

// Every single-precision value of the parameter table: the physical
// parameters, the quantities derived from them and the clock.
inline std::vector<float> PhysicalParameters(const CA& ca) {
  std::vector<float> values;
  for (const Parameter& p : CAParameters()) {
    // Selecting by type rather than by name means a new kFloat entry in the table comes under the
    // finiteness check without a change here.
    if (p.type == ParamType::kFloat) values.push_back(static_cast<float>(p.get(ca)));
  }
  return values;
}

inline std::string CheckCAValid(const CA& ca) {
  auto fail = [](const std::string& s) { return s; };
  if (testing::CAPeer::TypeCa(ca) < kStandard || testing::CAPeer::TypeCa(ca) > kFermiPastaUlam) {
    return fail("type " + std::to_string(testing::CAPeer::TypeCa(ca)));
  }
  // The ring has slots 0 to 15, and source and target may not share one. This test must come
  // before the next, which uses the three indices as subscripts.
  if (testing::CAPeer::Sourcerowindex(ca) > 15 || testing::CAPeer::Targetrowindex(ca) > 15 ||
      testing::CAPeer::Pastrowindex(ca) > 15 ||
      testing::CAPeer::Sourcerowindex(ca) == testing::CAPeer::Targetrowindex(ca)) {
    return fail("ring indices");
  }
  // The cached row pointers must mirror the indices, so code that moves an index has to refresh
  // its pointer too.
  if (testing::CAPeer::SourceRow(ca) !=
          testing::CAPeer::Rowbuffer(ca)[testing::CAPeer::Sourcerowindex(ca)].get() ||
      testing::CAPeer::TargetRow(ca) !=
          testing::CAPeer::Rowbuffer(ca)[testing::CAPeer::Targetrowindex(ca)].get() ||
      testing::CAPeer::PastRow(ca) !=
          testing::CAPeer::Rowbuffer(ca)[testing::CAPeer::Pastrowindex(ca)].get()) {
    return fail("row pointers");
  }
  if (testing::CAPeer::Wavesourceindex(ca) > 1 || testing::CAPeer::Wavetargetindex(ca) > 1 ||
      testing::CAPeer::Wavesourceindex(ca) == testing::CAPeer::Wavetargetindex(ca) ||
      testing::CAPeer::WaveSourceRow(ca) !=
          testing::CAPeer::Waverowbuffer(ca)[testing::CAPeer::Wavesourceindex(ca)].get() ||
      testing::CAPeer::WaveTargetRow(ca) !=
          testing::CAPeer::Waverowbuffer(ca)[testing::CAPeer::Wavetargetindex(ca)].get()) {
    return fail("wave row pointers");
  }
  // Zero is legal: a tile too small to draw has no cells. The upper limit W keeps the cell loops
  // below inside a row.
  if (testing::CAPeer::HorzCount(ca) < 0 || testing::CAPeer::HorzCount(ca) > W)
    return fail("horz_count");

  if (IsDigital(testing::CAPeer::TypeCa(ca))) {
    bool preset = false;
    // Radius and states must match the same preset row; two values that are each legal in
    // different rows do not pass.
    for (int row = 0; row < 11; ++row)
      preset = preset || (RADIUS[row] == testing::CAPeer::Radius(ca) &&
                          STATES[row] == testing::CAPeer::States(ca));
    if (!preset)
      return fail("digital size " + std::to_string(testing::CAPeer::Radius(ca)) + "/" +
                  std::to_string(testing::CAPeer::States(ca)));
    int bits = 0;
    while ((1 << bits) < testing::CAPeer::States(ca)) ++bits;
    // Counts the possible neighbourhoods as states to the power of 2 * radius + 1. Radius 2 with 4
    // states gives 4^5 = 1024, so nabesize is 5, statebits 2 and mask 1023.
    long options = 1;
    for (int i = 0; i < 2 * testing::CAPeer::Radius(ca) + 1; ++i)
      options *= testing::CAPeer::States(ca);
    if (testing::CAPeer::Statebits(ca) != bits ||
        testing::CAPeer::Nabesize(ca) != 2 * testing::CAPeer::Radius(ca) + 1 ||
        testing::CAPeer::Nabeoptions(ca) != options || testing::CAPeer::Mask(ca) != options - 1) {
      return fail("derived digital sizes");
    }
    for (long i = 0; i < options; ++i) {
      if (testing::CAPeer::Lookup(ca)[i] >= testing::CAPeer::States(ca))
        return fail("lookup entry " + std::to_string(i));
    }
    // Only the cells in use are tested, and the past row only for kReversible.
    for (int i = 0; i < testing::CAPeer::HorzCount(ca); ++i) {
      if (testing::CAPeer::SourceRow(ca)[i] >= testing::CAPeer::States(ca))
        return fail("source cell " + std::to_string(i));
      if (testing::CAPeer::TypeCa(ca) == kReversible &&
          testing::CAPeer::PastRow(ca)[i] >= testing::CAPeer::States(ca)) {
        return fail("past cell " + std::to_string(i));
      }
    }
    return {};
  }

  if (testing::CAPeer::Radius(ca) != 1 || testing::CAPeer::States(ca) != 256 ||
      testing::CAPeer::Nabeoptions(ca) != 256 || testing::CAPeer::Nabesize(ca) != 0) {
    return fail("analog sizes");
  }
  for (float p : PhysicalParameters(ca)) {
    if (!std::isfinite(p)) return fail("a physical parameter is not finite");
  }
  if (ca.time_step == 0 || ca.space_step == 0 || ca.mass == 0) return fail("zero step or mass");
  // Written as a negated comparison so that NaN fails along with zero and negative values.
  if (!(ca.max_intensity > 0) || !(ca.max_velocity > 0)) return fail("ranges");
  if (ca.band_count < 2 || ca.band_count > 255) return fail("band count");
  // Covers all W cells, not just the first HorzCount as the digital loop does.
  for (int i = 0; i < W; ++i) {
    if (!std::isfinite(testing::CAPeer::WaveSourceRow(ca)[i].intensity) ||
        !std::isfinite(testing::CAPeer::WaveSourceRow(ca)[i].velocity)) {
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
  // Runs to Built rather than Count, so CAs that are built but hidden must be valid as well.
  for (int i = 0; i < p.Built(); ++i) {
    std::string e = CheckCAValid(*p.GetCA(i));
    if (!e.empty()) return "CA " + std::to_string(i) + ": " + e;
  }
  return {};
}

}  // namespace tivra::testing
