#include "app/panel_registry.h"
#include "app/panels/analysis_panel.h"
#include "app/panels/cycle_panel.h"
#include "app/panels/exp_panel.h"
#include "app/panels/params_panel.h"
#include "app/panels/zap_panel.h"

namespace tivra {

const std::vector<PanelEntry>& PanelEntries() {
  static const std::vector<PanelEntry> entries = {
      {kParamsCommand, "PARAMSX", "PARAMSY",
       [](PanelContext& context, QWidget* parent) -> Panel* {
         return new ParamsPanel(context, parent);
       }},
      {kZapCommand, "ZAPX", "ZAPY",
       [](PanelContext& context, QWidget* parent) -> Panel* {
         return new ZapPanel(context, parent);
       }},
      {kCycleCommand, "CYCLEX", "CYCLEY",
       [](PanelContext& context, QWidget* parent) -> Panel* {
         return new CyclePanel(context, parent);
       }},
      {kExperimentCommand, "EXPERIMENTX", "EXPERIMENTY",
       [](PanelContext& context, QWidget* parent) -> Panel* {
         return new ExpPanel(context, parent);
       }},
      {kAnalysisCommand, "ANALYSISX", "ANALYSISY",
       [](PanelContext& context, QWidget* parent) -> Panel* {
         return new AnalysisPanel(context, parent);
       }},
  };
  return entries;
}

}  // namespace tivra
