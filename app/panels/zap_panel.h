#pragma once
// The World panel dialog (caption "World").

#include "app/panels/qt_panel_view.h"
#include "ui/panels/zap.h"

namespace tivra {

class ZapPanel : public ControlPanel {
 public:
  ZapPanel(const PanelContext& context, QWidget* parent);

 private:
  ZapLogic logic_;
};

}  // namespace tivra
