#pragma once
// --set KEY=VALUE: the settable keys of the parameter table
// (engine/parameters.h), each set through the operation the window uses for
// it, so that a setting made here draws the same random numbers and has the
// same side effects as the same change made in the panels. Population keys
// act on the population; CA keys on every shown CA or on one CA. What the
// table's set refuses is refused here with its message. A radius and a
// states for the same target are one Changeradiusandstates, refused when a
// target would be left with a size no digital CA can take.

#include <optional>
#include <string>
#include <vector>

#include "engine/calist.h"
#include "engine/host.h"

namespace tivra::lab {

// One --set item as parsed: [i:]KEY=VALUE. radius and states given in one
// command line for the same target are merged into the item of the first of
// them (see MergeSizes), which then carries both.
struct SetItem {
  std::string text;  // as given, for messages
  int ca = -1;       // -1: every shown CA (or the population)
  std::string key;
  double value = 0;
  std::optional<int> radius;  // for a merged radius/states item
  std::optional<int> states;
};

// Parses one --set argument; on failure returns the reason (naming the key
// when there is one) and leaves `item` unspecified.
std::optional<std::string> ParseSetItem(const std::string& text, SetItem& item);

// Folds every radius and states item into the first such item of the same
// target, which keeps its place in the order.
void MergeSizes(std::vector<SetItem>& items);

// Applies the items in order. On a refused item (a CA index beyond the shown
// CAs, a type outside 10..19, a size that Changeradiusandstates refuses)
// stops and returns the reason, naming the key.
std::optional<std::string> ApplySetItems(const std::vector<SetItem>& items, CAlist& population,
                                         WindowHost& host);

}  // namespace tivra::lab
