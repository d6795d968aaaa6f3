#include "lab/set_keys.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "engine/parameters.h"

namespace tivra::lab {
namespace {

bool IsSize(const std::string& key) { return key == "radius" || key == "states"; }

bool AcceptedSize(int radius, int states) {
  for (int row = 0; row < 11; ++row) {
    if (RADIUS[row] == radius && STATES[row] == states) return true;
  }
  return false;
}

// One Changeradiusandstates for a merged radius and states, refused when a
// target would be left with a size no digital CA can take. An analog CA is
// checked with the digital size it keeps for its return to a digital type.
std::optional<std::string> ApplySize(const SetItem& item, CAlist& population, CA* target,
                                     WindowHost& host) {
  const int targets = target != nullptr ? 1 : population.Count();
  for (int i = 0; i < targets; ++i) {
    const CA& ca = target != nullptr ? *target : *population.GetCA(i);
    const bool digital = IsDigital(ca.Gettype());
    const int rr = item.radius.value_or(digital ? ca.Getradius() : ca.Getoldradius());
    const int ss = item.states.value_or(digital ? ca.Getstates() : ca.Getoldstates());
    if (!AcceptedSize(rr, ss)) {
      // A merged item names the size that no digital CA has at all, when
      // one of them is such a size.
      const auto any_row = [](const int16_t* column, int v) {
        return std::find(column, column + 11, v) != column + 11;
      };
      std::string key = item.key;
      if (item.radius && !any_row(RADIUS, *item.radius)) key = "radius";
      if (item.states && !any_row(STATES, *item.states)) key = "states";
      return key + ": radius " + std::to_string(rr) + " with " + std::to_string(ss) +
             " states is not a size a digital CA can take";
    }
  }
  // Only here does -1 stand for "the size the CA has": every given size
  // has been checked above, and none is negative.
  const int r = item.radius.value_or(-1);
  const int s = item.states.value_or(-1);
  if (target != nullptr) {
    target->Changeradiusandstates(r, s);
  } else {
    population.Changeradiusandstates(r, s);
  }
  host.RequestPanelRefresh();
  return std::nullopt;
}

}  // namespace

std::optional<std::string> ParseSetItem(const std::string& text, SetItem& item) {
  item = SetItem{};
  item.text = text;
  std::string_view rest = text;
  const size_t colon = rest.find(':');
  const size_t equals = rest.find('=');
  if (colon != std::string_view::npos && colon < equals) {
    const std::string_view index = rest.substr(0, colon);
    const bool digits =
        !index.empty() && index.size() <= 2 &&
        std::all_of(index.begin(), index.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!digits || std::stoi(std::string(index)) >= kMaxCAs) {
      return "--set " + text + ": the CA index before ':' must be a whole number from 0 to 35";
    }
    item.ca = std::stoi(std::string(index));
    rest.remove_prefix(colon + 1);
  }
  const size_t eq = rest.find('=');
  if (eq == std::string_view::npos) {
    return "--set takes KEY=VALUE or i:KEY=VALUE, not '" + text + "'";
  }
  item.key = std::string(rest.substr(0, eq));
  const std::string value(rest.substr(eq + 1));
  const Parameter* p = FindParameter(item.key);
  if (p == nullptr) return "--set: unknown key '" + item.key + "'";
  if (!p->Settable()) return "--set: '" + item.key + "' is a read-out and cannot be set";
  if (p->scope == ParamScope::kPopulation && item.ca != -1) {
    return "--set " + text + ": " + item.key + " is a population setting, not one of a CA";
  }
  char* end = nullptr;
  const double v = value.empty() ? 0 : std::strtod(value.c_str(), &end);
  const bool number = !value.empty() && end == value.c_str() + value.size() && std::isfinite(v) &&
                      value.find_first_of("xXpP") == std::string::npos;
  if (!number) return "--set " + item.key + ": '" + value + "' is not a number";
  if (p->type == ParamType::kInt && v != std::trunc(v)) {
    return "--set " + item.key + ": '" + value + "' is not a whole number";
  }
  if (IsStepKey(item.key) && std::fabs(v) < kMinStep) {
    return "--set " + item.key + ": '" + value +
           "' is below 0.0001 in magnitude (a step of nearly 0 " + "gives no numbers)";
  }
  item.value = v;
  if (IsSize(item.key)) {
    if (std::fabs(v) > 1e6) return "--set " + item.key + ": '" + value + "' is out of range";
    (item.key == "radius" ? item.radius : item.states) = static_cast<int>(v);
  }
  return std::nullopt;
}

void MergeSizes(std::vector<SetItem>& items) {
  std::vector<SetItem> merged;
  for (SetItem& item : items) {
    if (IsSize(item.key)) {
      auto first = std::find_if(merged.begin(), merged.end(),
                                [&](const SetItem& m) { return IsSize(m.key) && m.ca == item.ca; });
      if (first != merged.end()) {
        if (item.radius) first->radius = item.radius;
        if (item.states) first->states = item.states;
        first->text += " " + item.text;
        continue;
      }
    }
    merged.push_back(std::move(item));
  }
  items = std::move(merged);
}

std::optional<std::string> ApplySetItems(const std::vector<SetItem>& items, CAlist& population,
                                         WindowHost& host) {
  for (const SetItem& item : items) {
    CA* ca = nullptr;
    if (item.ca != -1) {
      if (item.ca >= population.Count()) {
        return "--set " + item.text + ": " + item.key + ": there is no CA " +
               std::to_string(item.ca) + " among the " + std::to_string(population.Count()) +
               " shown";
      }
      ca = population.GetCA(item.ca);
    }
    if (IsSize(item.key)) {
      if (auto refused = ApplySize(item, population, ca, host)) return "--set " + *refused;
      continue;
    }
    const std::string why = SetParameter(population, ca, item.key, item.value);
    if (!why.empty()) return "--set " + item.text + ": " + why;
  }
  return std::nullopt;
}

}  // namespace tivra::lab
