#include "engine/rule_table.h"

#include <algorithm>

#include "engine/ca.h"
#include "engine/calist.h"

namespace tivra {

bool HasWolframCode(const CA& ca) {
  return IsDigital(ca.type_ca) && ca.radius == 1 && ca.states == 2;
}

std::optional<int> WolframCode(const CA& ca) {
  if (!HasWolframCode(ca)) return std::nullopt;
  int code = 0;
  for (int i = 0; i < 8; ++i) code |= (ca.lookup[i] != 0 ? 1 : 0) << i;
  return code;
}

void FollowTypedTable(CA& ca) {
  ca.Computeactual_lambda();
  ca.lambda = std::clamp(ca.actual_lambda, 0.1, 0.9);
  ca.Resetfreq();
}

bool SetWolframCode(CA& ca, int code) {
  if (!HasWolframCode(ca) || code < 0 || code > 255) return false;
  for (int i = 0; i < 8; ++i) ca.lookup[i] = static_cast<uint8_t>((code >> i) & 1);
  FollowTypedTable(ca);
  return true;
}

bool TableTypable(const CA& ca) {
  return IsDigital(ca.type_ca) && ca.nabeoptions > 0 && ca.nabeoptions <= kMaxTypedEntries;
}

std::string WhyNotTypable(const CA& ca) {
  if (!IsDigital(ca.type_ca)) return "Only a digital CA has a rule table.";
  if (ca.nabeoptions > kMaxTypedEntries) {
    return "This CA's table has " + std::to_string(ca.nabeoptions) + " entries; tables of up to " +
           std::to_string(kMaxTypedEntries) + " entries can be typed.";
  }
  return {};
}

std::string NeighbourhoodText(const CA& ca, int code) {
  if (ca.states < 2 || ca.nabesize < 1) return {};
  int rest = code;
  std::string text;
  for (int k = 0; k < ca.nabesize; ++k) {
    const int d = rest % ca.states;
    rest /= ca.states;
    std::string cell =
        ca.states > 10 ? std::to_string(d) : std::string(1, static_cast<char>('0' + d));
    text = k == 0 ? cell : cell + (ca.states > 10 ? "." : "") + text;
  }
  return text;
}

bool SetTableEntry(CA& ca, int code, int state) {
  if (!TableTypable(ca) || code < 0 || code >= ca.nabeoptions || state < 0 || state >= ca.states) {
    return false;
  }
  ca.lookup[code] = static_cast<uint8_t>(state);
  FollowTypedTable(ca);
  return true;
}

std::vector<CA*> ShownOfSameSize(const CAlist& population, const CA& like) {
  std::vector<CA*> same;
  for (int i = 0; i < population.Count(); ++i) {
    CA* ca = population.GetCA(i);
    if (IsDigital(ca->type_ca) && ca->radius == like.radius && ca->states == like.states) {
      same.push_back(ca);
    }
  }
  return same;
}

}  // namespace tivra
