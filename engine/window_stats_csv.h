#pragma once
// The text of entropy windows as comma-separated lines: the runner's --stats
// file and the Analysis panel's saved table write the same columns.

#include <string>

#include "engine/window_stats.h"

namespace tivra {

// "tick,ca,...,stripes" and a newline.
std::string WindowStatsHeader();
// One window as a line (reals as their shortest text, "null" when not
// finite; an empty stripes column when the stripe test did not run).
std::string WindowStatsLine(const WindowStats& s);

}  // namespace tivra
