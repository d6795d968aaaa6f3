#pragma once
// The state of the panels that outlives each of them, in one value the
// main window owns for the length of the run.

#include "ui/panels/analysis.h"
#include "ui/panels/cycle.h"
#include "ui/panels/exp.h"
#include "ui/panels/params.h"
#include "ui/panels/zap.h"

namespace tivra {

struct PanelStates {
  ParamsState params;
  ZapState zap;
  CycleState cycle;
  ExpState exp;
  AnalysisState analysis;
};

}  // namespace tivra
