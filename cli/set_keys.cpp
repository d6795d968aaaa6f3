#include "cli/set_keys.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string_view>

namespace tivra::cli {
namespace {

// Reals end up in single-precision fields; as the information grid does for
// its ramps, a value is kept well inside the float range first.
constexpr double kRealLimit = 1e30;
// Fitness settings step by 10 without a limit; a target this far away would
// take longer to reach than any experiment runs.
constexpr double kStepLimit = 1e6;

enum class Scope { kPopulation, kCA };

struct Target {
  CAlist& population;
  WindowHost& host;
  CA* ca;  // null: every shown CA
};

struct KeyEntry {
  const char* key;
  Scope scope;
  bool whole;  // the value must be a whole number
  // Returns a refusal reason, or nothing.
  std::function<std::optional<std::string>(const Target&, const SetItem&)> apply;
};

// Calls op on the target CA or on every shown CA in index order.
template <typename Op>
void ForTargets(const Target& t, Op op) {
  if (t.ca != nullptr) {
    op(*t.ca);
    return;
  }
  for (int i = 0; i < t.population.count; ++i) op(*t.population.list[i]);
}

int Flag(double v) { return v != 0 ? 1 : 0; }

// Presses a step button until the value is as near `target` as the steps
// reach: a press that brings it no nearer is taken back.
template <typename Get, typename Set, typename Press>
void StepToward(Get get, Set set, Press press, double target) {
  for (;;) {
    const double before = get();
    if (before == target) return;
    press(target > before ? 1 : -1);
    const double after = get();
    if (std::fabs(after - target) >= std::fabs(before - target)) {
      set(before);
      return;
    }
  }
}

std::optional<std::string> None() { return std::nullopt; }

// A real setter of the CA, as the information grid calls it.
KeyEntry Physical(const char* key, void (CA::*setter)(double)) {
  return {key, Scope::kCA, false, [setter](const Target& t, const SetItem& item) {
            const double v = std::clamp(item.value, -kRealLimit, kRealLimit);
            ForTargets(t, [&](CA& ca) { (ca.*setter)(v); });
            return None();
          }};
}

// A fitness setting that the Breeding panel steps by 10.
KeyEntry FitnessStep(const char* key, double CA::*field, void (CA::*press)(int)) {
  return {key, Scope::kCA, false, [field, press](const Target& t, const SetItem& item) {
            const double v = std::clamp(item.value, -kStepLimit, kStepLimit);
            ForTargets(t, [&](CA& ca) {
              StepToward([&] { return ca.*field; }, [&](double x) { ca.*field = x; },
                         [&](int updown) { (ca.*press)(updown); }, v);
            });
            return None();
          }};
}

// A population switch that the panels toggle; setting it to the value it
// has is no press at all.
KeyEntry Switch(const char* key, unsigned char (CAlist::*get)() const,
                std::function<void(CAlist&, int)> set) {
  return {key, Scope::kPopulation, true, [get, set](const Target& t, const SetItem& item) {
            const int v = Flag(item.value);
            if ((t.population.*get)() != v) set(t.population, v);
            return None();
          }};
}

void ChooseView(const Target& t, int mode) {
  CAlist& p = t.population;
  p.Setgraphflag(mode == kGraphView ? 1 : 0);
  p.Setwireflag(mode == kWireView ? 1 : 0);
  p.Setscrollflag(mode == kScrollUp ? 1 : 0);
  t.host.Relayout();
  p.Setviewmode(mode);
}

bool AcceptedSize(int radius, int states) {
  for (int row = 0; row < 11; ++row) {
    if (RADIUS[row] == radius && STATES[row] == states) return true;
  }
  return false;
}

std::optional<std::string> ApplySize(const Target& t, const SetItem& item) {
  const int r = item.radius.value_or(-1);
  const int s = item.states.value_or(-1);
  std::optional<std::string> refused;
  ForTargets(t, [&](CA& ca) {
    // An analog CA keeps the digital size it had, which it takes back when
    // it becomes digital again.
    const bool digital = IsDigital(ca.type_ca);
    const int rr = r != -1 ? r : (digital ? ca.radius : ca.oldradius);
    const int ss = s != -1 ? s : (digital ? ca.states : ca.oldstates);
    if (!refused && !AcceptedSize(rr, ss)) {
      refused = item.key + ": radius " + std::to_string(rr) + " with " + std::to_string(ss) +
                " states is not a size a digital CA can take";
    }
  });
  if (refused) return refused;
  if (t.ca != nullptr) {
    t.ca->Changeradiusandstates(r, s);
  } else {
    t.population.Changeradiusandstates(r, s);
  }
  update_flag = 1;
  return None();
}

const std::vector<KeyEntry>& Keys() {
  static const std::vector<KeyEntry> keys = {
      {"viewmode", Scope::kPopulation, true,
       [](const Target& t, const SetItem& item) {
         ChooseView(t, static_cast<int>(std::clamp(item.value, 648.0, 651.0)));
         return None();
       }},
      {"showvelocity", Scope::kPopulation, true,
       [](const Target& t, const SetItem& item) {
         t.population.Setshowvelocity(Flag(item.value));
         return None();
       }},
      {"count", Scope::kPopulation, true,
       [](const Target& t, const SetItem& item) {
         // As the World panel's count buttons: out of the zoom, then the new
         // count, then a blank picture.
         const int n = static_cast<int>(std::clamp(item.value, 1.0, double{kMaxCAs}));
         const int unzoomed = t.population.Zoom(0);
         if (t.population.Changecount(n) == 1) {
           t.host.Clear();
         } else if (unzoomed != 0) {
           t.host.Relayout();
         }
         update_flag = 1;
         return None();
       }},
      Switch("breedflag", &CAlist::Getbreedflag,
             [](CAlist& p, int v) {
               p.Setbreedflag(static_cast<unsigned char>(v));
               p.Resetscores();
               update_flag = 1;
             }),
      {"breedcycle", Scope::kPopulation, true,
       [](const Target& t, const SetItem& item) {
         CAlist& p = t.population;
         StepToward([&] { return static_cast<double>(p.breedcycle); },
                    [&](double x) { p.breedcycle = static_cast<uint16_t>(x); },
                    [&](int updown) { p.Setbreedcycle(updown); },
                    std::clamp(item.value, 0.0, 65535.0));
         return None();
       }},
      {"evolveflag", Scope::kPopulation, true,
       [](const Target& t, const SetItem& item) {
         t.population.SetEvolve(static_cast<unsigned char>(std::clamp(item.value, 0.0, 2.0)));
         return None();
       }},
      Switch("mutateflag", &CAlist::Getmutateflag,
             [](CAlist& p, int v) { p.Setmutateflag(static_cast<unsigned char>(v)); }),
      {"mutation_strength", Scope::kPopulation, false,
       [](const Target& t, const SetItem& item) {
         CAlist& p = t.population;
         StepToward([&] { return double{p.mutation_strength}; },
                    [&](double x) { p.mutation_strength = static_cast<float>(x); },
                    [&](int updown) { p.Setmutation(updown); }, std::clamp(item.value, 0.0, 1.0));
         return None();
       }},
      Switch("stripekillflag", &CAlist::Getstripekillflag,
             [](CAlist& p, int v) { p.Setstripekillflag(v); }),
      Switch("stripeseedflag", &CAlist::Getstripeseedflag,
             [](CAlist& p, int v) { p.Setstripeseedflag(v); }),
      {"type_ca", Scope::kCA, true,
       [](const Target& t, const SetItem& item) -> std::optional<std::string> {
         if (item.value < 10 || item.value > 19) {
           return "type_ca: " + item.text + ": the type must be from 10 to 19";
         }
         const auto type = static_cast<uint8_t>(item.value);
         if (t.ca != nullptr) {
           t.population.SetCAType(t.ca, type);
         } else {
           t.population.SetAllType(type);
         }
         update_flag = 1;
         return None();
       }},
      {"radius", Scope::kCA, true, ApplySize},
      {"states", Scope::kCA, true, ApplySize},
      {"lambda", Scope::kCA, false,
       [](const Target& t, const SetItem& item) {
         const auto v = static_cast<float>(std::clamp(item.value, -kRealLimit, kRealLimit));
         ForTargets(t, [&](CA& ca) { ca.Setlambda(v); });
         return None();
       }},
      {"wrapflag", Scope::kCA, true,
       [](const Target& t, const SetItem& item) {
         if (t.ca != nullptr) {
           t.ca->Setwrapflag(Flag(item.value));
         } else {
           t.population.Setwrapflag(Flag(item.value));
         }
         return None();
       }},
      {"generatorflag", Scope::kCA, true,
       [](const Target& t, const SetItem& item) {
         if (t.ca != nullptr) {
           t.ca->Setgeneratorflag(Flag(item.value));
         } else {
           t.population.Setgeneratorflag(Flag(item.value));
         }
         return None();
       }},
      {"target_entropy", Scope::kCA, false,
       [](const Target& t, const SetItem& item) {
         // The Breeding panel keeps the goal within 0.1 .. 0.9.
         const double v = std::clamp(item.value, 0.1, 0.9);
         ForTargets(t, [&](CA& ca) { ca.Changeentropy(v); });
         return None();
       }},
      FitnessStep("entropy_bonus", &CA::entropy_bonus, &CA::Setentropybonus),
      FitnessStep("fail_stripe", &CA::fail_stripe, &CA::Setfailstripe),
      Physical("time_step", &CA::Set_time_step),
      Physical("space_step", &CA::Set_space_step),
      Physical("max_velocity", &CA::Set_max_velocity),
      Physical("max_intensity", &CA::Set_max_intensity),
      Physical("heat_inc", &CA::Set_heat_inc),
      Physical("band_count", &CA::Set_band_count),
      Physical("friction_multiplier", &CA::Set_friction),
      Physical("spring_multiplier", &CA::Set_spring),
      Physical("driver_multiplier", &CA::Set_driver_amp),
      Physical("frequency_multiplier", &CA::Set_driver_freq),
      Physical("mass", &CA::Set_mass),
  };
  return keys;
}

const KeyEntry* Find(const std::string& key) {
  for (const KeyEntry& k : Keys()) {
    if (key == k.key) return &k;
  }
  return nullptr;
}

bool IsSize(const std::string& key) { return key == "radius" || key == "states"; }

}  // namespace

std::optional<std::string> ParseSetItem(const std::string& text, SetItem& item) {
  item = SetItem{};
  item.text = text;
  std::string_view rest = text;
  const size_t colon = rest.find(':');
  const size_t equals = rest.find('=');
  if (colon != std::string_view::npos && colon < equals) {
    const std::string_view index = rest.substr(0, colon);
    if (index.empty() || index.size() > 2 ||
        !std::all_of(index.begin(), index.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return "--set " + text + ": the CA index before ':' must be a whole number from 0 to 35";
    }
    item.ca = std::stoi(std::string(index));
    if (item.ca >= kMaxCAs) {
      return "--set " + text + ": the CA index before ':' must be a whole number from 0 to 35";
    }
    rest.remove_prefix(colon + 1);
  }
  const size_t eq = rest.find('=');
  if (eq == std::string_view::npos)
    return "--set takes KEY=VALUE or i:KEY=VALUE, not '" + text + "'";
  item.key = std::string(rest.substr(0, eq));
  const std::string value(rest.substr(eq + 1));
  const KeyEntry* entry = Find(item.key);
  if (entry == nullptr) return "--set: unknown key '" + item.key + "'";
  if (entry->scope == Scope::kPopulation && item.ca != -1) {
    return "--set " + text + ": " + item.key + " is a population setting, not one of a CA";
  }
  errno = 0;
  char* end = nullptr;
  const double v = value.empty() ? 0 : std::strtod(value.c_str(), &end);
  const bool number = !value.empty() && end == value.c_str() + value.size() && std::isfinite(v) &&
                      value.find_first_of("xXpP") == std::string::npos;
  if (!number) return "--set " + item.key + ": '" + value + "' is not a number";
  if (entry->whole && (v != std::trunc(v) || std::fabs(v) > 1e9)) {
    return "--set " + item.key + ": '" + value + "' is not a whole number";
  }
  item.value = v;
  if (item.key == "radius") item.radius = static_cast<int>(v);
  if (item.key == "states") item.states = static_cast<int>(v);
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
    const KeyEntry* entry = Find(item.key);
    if (entry == nullptr) return "--set: unknown key '" + item.key + "'";
    CA* ca = nullptr;
    if (item.ca != -1) {
      if (item.ca >= population.count) {
        return "--set " + item.text + ": " + item.key + ": there is no CA " +
               std::to_string(item.ca) + " among the " + std::to_string(population.count) +
               " shown";
      }
      ca = population.list[item.ca].get();
    }
    if (auto refused = entry->apply(Target{population, host, ca}, item)) {
      return "--set " + *refused;
    }
  }
  return std::nullopt;
}

}  // namespace tivra::cli
