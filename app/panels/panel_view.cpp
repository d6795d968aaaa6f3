#include "app/panels/panel_view.h"

#include <string>

#include "app/label.h"
#include "engine/host.h"

namespace tivra {

void WritePanelPosition(Profile* profile, const char* xkey, const char* ykey, ScreenPoint p) {
  if (profile == nullptr) return;
  profile->WriteProfileString("Tivra", xkey, std::to_string(p.x));
  profile->WriteProfileString("Tivra", ykey, std::to_string(p.y));
}

void dlabel(PanelView& view, int button, std::string_view title, double d) {
  view.SetText(button, LabelText(title, d));
}

}  // namespace tivra
