#include "ui/caption_lines.h"

#include "engine/ca.h"
#include "engine/number_text.h"
#include "engine/parameters.h"

namespace tivra {

std::vector<std::string> CaptionLines(const CA& ca) {
  const int type = ca.Gettype();
  std::vector<std::string> lines;
  const int index = type - kStandard;
  lines.emplace_back(index >= 0 && index < 10 ? kTypeLabels[index] : "?");
  if (IsDigital(type)) {
    std::string size = std::to_string(ca.Getradius());
    size.append("/").append(std::to_string(ca.Getstates()));
    lines.push_back(std::string("radius/states ").append(size));
    lines.push_back("lambda " + FixedText(ca.Getlambda(), 3));
  } else {
    const Parameter* key = FindParameter(type == kDrivenHeat ? "heat_inc" : "time_step");
    const char* name =
        key->PanelLabel(type) != nullptr ? key->PanelLabel(type) : key->DisplayName(type);
    lines.push_back(std::string(name) + " " + FixedText(key->get(ca), 3));
  }
  lines.push_back("entropy " + FixedText(ca.Getentropy(), 3));
  lines.push_back("score " + FixedText(ca.Getscore(), 3));
  return lines;
}

std::vector<std::string> BriefCaptionLines(const CA& ca) {
  const int type = ca.Gettype();
  std::vector<std::string> lines;
  const int index = type - kStandard;
  lines.emplace_back(index >= 0 && index < 10 ? kTypeLabels[index] : "?");
  if (IsDigital(type)) {
    lines.push_back("r/s " + std::to_string(ca.Getradius()) + "/" + std::to_string(ca.Getstates()));
    lines.push_back("lam " + FixedText(ca.Getlambda(), 3));
  } else if (type == kDrivenHeat) {
    lines.push_back("heat " + FixedText(ca.Get_heat_inc(), 3));
  } else {
    lines.push_back("dt " + FixedText(ca.Get_time_step(), 3));
  }
  lines.push_back("ent " + FixedText(ca.Getentropy(), 3));
  lines.push_back("sc " + FixedText(ca.Getscore(), 3));
  return lines;
}

}  // namespace tivra
