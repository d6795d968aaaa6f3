#pragma once
// The Information Grid dialog (caption "Information Grid").

#include "app/panels/qt_panel_view.h"
#include "ui/panels/exp.h"

namespace tivra {

class ExpPanel : public ControlPanel {
 public:
  ExpPanel(const PanelContext& context, QWidget* parent);

 private:
  ExpLogic logic_;
};

}  // namespace tivra
