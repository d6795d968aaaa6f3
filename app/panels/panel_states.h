#pragma once
// The state of the four panels that outlives each of them, in one value the
// main window owns for the length of the run.

#include "app/panels/cycle.h"
#include "app/panels/exp.h"
#include "app/panels/params.h"
#include "app/panels/zap.h"

namespace tivra {

struct PanelStates {
  ParamsState params;
  ZapState zap;
  CycleState cycle;
  ExpState exp;
};

}  // namespace tivra
