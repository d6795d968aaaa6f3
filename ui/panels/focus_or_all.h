#pragma once
// The CAs and World panels act, by their "Change which?" choice, on the focus
// CA alone or on every shown CA through the population's broadcast of the
// same operation. This is that choice, made in one place.

#include "engine/ca.h"
#include "engine/calist.h"

namespace tivra {

// `on_focus(focus CA)` when `to_focus`, else `on_all(population)`.
template <typename OnFocus, typename OnAll>
void FocusOrAll(CAlist& population, bool to_focus, OnFocus on_focus, OnAll on_all) {
  if (to_focus) {
    on_focus(*population.FocusCA());
  } else {
    on_all(population);
  }
}

// The CA operation `one` on the focus CA, or its broadcast `all`, with `args`.
template <typename... P, typename... Args>
void FocusOrAll(CAlist& population, bool to_focus, void (CA::*one)(P...), void (CAlist::*all)(P...),
                Args... args) {
  if (to_focus) {
    (population.FocusCA()->*one)(args...);
  } else {
    (population.*all)(args...);
  }
}

}  // namespace tivra
