#pragma once
// The tests' way into a population's private record: what no operation of
// the system sets on its own, a test sets here to build the case it needs
// (a focus, a count without the layout, a half-run breeding cycle).

#include <cstdint>

#include "engine/calist.h"

namespace tivra::testing {

struct CAlistPeer {
  static CA*& Focus(CAlist& p) { return p.focus; }
  static int16_t& Count(CAlist& p) { return p.count; }
  static int16_t& Countperedge(CAlist& p) { return p.CA_count_per_edge; }
  static int16_t& Viewmode(CAlist& p) { return p.viewmode; }
  static int16_t& Breedcyclecount(CAlist& p) { return p.breedcycle_count; }
  static uint16_t& Breedcycle(CAlist& p) { return p.breedcycle; }
  static uint8_t& Zoomflag(CAlist& p) { return p.zoomflag; }
  static float& Mutationstrength(CAlist& p) { return p.mutation_strength; }
  static WindowHost*& Host(CAlist& p) { return p.host; }
  static int16_t& Bltflag(CAlist& p) { return p.blt_flag; }
};

}  // namespace tivra::testing
