#pragma once
// Two ways of preparing the focus CA for the classic elementary rules: a
// Wolfram code as its table, and the single live cell its pictures start from.

#include "engine/calist.h"

namespace tivra::lab {

// The focus CA becomes a Standard CA of radius 1 and 2 states as the window
// makes one (retyped and resized only where it is not one already), then
// takes `code` (0 .. 255) as its table: a cell whose left, centre and right
// neighbours are l, c, r becomes bit 4l+2c+r of the code. Lambda becomes the
// table's actual lambda, held within 0.1 .. 0.9; the counts restart, as after
// every change of the table. The row stays as it is.
void InstallWolframCode(CAlist& population, int code);

// The focus CA's newest row: a single 1 in cell horz_count/2, all else 0.
void StartFromCenterCell(CAlist& population);

}  // namespace tivra::lab
