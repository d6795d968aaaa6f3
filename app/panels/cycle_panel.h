#pragma once
// The Breeding panel dialog (caption "Breeding").

#include "app/panels/qt_panel_view.h"
#include "ui/panels/cycle.h"

namespace tivra {

class CyclePanel : public ControlPanel {
 public:
  CyclePanel(const PanelContext& context, QWidget* parent);

 private:
  CycleLogic logic_;
};

}  // namespace tivra
