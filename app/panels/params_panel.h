#pragma once
// The CAs panel dialog (caption "CAs").

#include "app/panels/params.h"
#include "app/panels/qt_panel_view.h"

namespace tivra {

class ParamsPanel : public ControlPanel {
 public:
  ParamsPanel(const PanelContext& context, QWidget* parent);

 private:
  ParamsLogic logic_;
};

}  // namespace tivra
