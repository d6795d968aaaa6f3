#include "ui/panels/panel_view.h"

#include <algorithm>
#include <string>

#include "engine/host.h"
#include "ui/label_text.h"

namespace tivra {

bool AnswerWindowMessage(PanelMessage message, PanelView& view, Profile* profile, const char* xkey,
                         const char* ykey) {
  switch (message) {
    case PanelMessage::Move:
      if (profile != nullptr) {
        const ScreenPoint p = view.WindowPosition();
        profile->WriteProfileString("Tivra", xkey, std::to_string(p.x));
        profile->WriteProfileString("Tivra", ykey, std::to_string(p.y));
      }
      return true;
    case PanelMessage::Close:
    case PanelMessage::RButtonDown:
      view.Close();
      return true;
    case PanelMessage::Destroy:
      return true;
    default:
      return false;
  }
}

int DropListChoice(PanelView& view, int id, uint8_t& seen_open) {
  const bool dropped = view.IsDropped(id);
  if (dropped && seen_open == 0) {
    seen_open = 1;
  } else if (!dropped && seen_open == 1) {
    seen_open = 0;
    return std::max(view.GetSelection(id), -1);
  }
  return -1;
}

void dlabel(PanelView& view, int button, std::string_view title, double d) {
  view.SetText(button, LabelText(title, d));
}

}  // namespace tivra
