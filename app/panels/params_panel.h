#pragma once
// The CAs panel dialog (caption "CAs").

#include "app/panels/qt_panel_view.h"
#include "app/panels/rule_editor.h"
#include "ui/panels/params.h"

namespace tivra {

class ParamsPanel : public ControlPanel {
 public:
  ParamsPanel(const PanelContext& context, QWidget* parent);
  void Refresh() override;
  RuleEditor* Rule() const { return rule_; }

 private:
  ParamsLogic logic_;
  RuleEditor* rule_ = nullptr;
};

}  // namespace tivra
