#pragma once
// A population of 36 CAs on a recording host and a real window bitmap of the
// client size, laid out and with the damage of the first layout taken, from a
// fixed seed so that every run draws the same numbers.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/calist.h"
#include "engine/random.h"
#include "render/bitmap.h"
#include "tests/support/ca_peer.h"
#include "tests/support/fake_host.h"
#include "tests/support/test_random.h"

namespace tivra::testing {

struct PopulationFixture {
  explicit PopulationFixture(int width = 640, int height = 480, uint16_t seed = 1946)
      : host(width, height), wbm(width, height, 0) {
    rseed(testing::Rng(), seed);
    pop = std::make_unique<CAlist>(&host, kMaxCAs, testing::Rng());
    pop->SetWindowBitmap(&wbm);
    pop->Locate(width, height);
    wbm.Window().TakeDamage();
  }

  CA& ca(int i) { return *pop->GetCA(i); }

  FakeHost host;
  WindowBitmap wbm;
  std::unique_ptr<CAlist> pop;
};

// Make a CA digital of the given type and size.
inline void MakeDigital(CA& ca, int type, int radius, int states) {
  ca.Settype(type);
  ca.Changeradiusandstates(radius, states);
}

// Fill the used part of a digital CA's rule table with one value.
inline void FillTable(CA& ca, uint8_t value) {
  std::fill_n(testing::CAPeer::Lookup(ca).get(), testing::CAPeer::Nabeoptions(ca), value);
}

// A view mode's name for a parameterised test: "CycleDown", "ScrollUp",
// "WireView", "GraphView", else "NoView".
inline std::string ViewName(int mode) {
  switch (mode) {
    case kCycleDown:
      return "CycleDown";
    case kScrollUp:
      return "ScrollUp";
    case kWireView:
      return "WireView";
    case kGraphView:
      return "GraphView";
    default:
      return "NoView";
  }
}

}  // namespace tivra::testing
