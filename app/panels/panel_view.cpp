#include "app/panels/panel_view.h"

#include <string>

#include "app/label_text.h"
#include "engine/host.h"

namespace tivra {

bool AnswerWindowMessage(PanelMessage message, PanelView& view, Profile* profile,
                         const char* xkey, const char* ykey) {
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

void dlabel(PanelView& view, int button, std::string_view title, double d) {
  view.SetText(button, LabelText(title, d));
}

}  // namespace tivra
