#pragma once
// The Information Grid's logic (dialog "EXPERIMENT"): a two-parameter sweep
// over the tiled population. One parameter is chosen for the horizontal and
// one for the vertical axis, each with its own range; OK computes a ramp per
// axis (multiplicative or additive steps) and installs it, so the value
// changes from tile column to tile column and from tile row to tile row. The
// grid picture shows every CA's current value(s); the read-outs "Entropy" and
// "Score" can be chosen as an axis but are never ramped.
//
// Parameter codes: 0 none, 1 time step, 2 space step, 3 velocity range,
// 4 intensity range, 5 heat increment, 6 lambda, 7 band count, 8 friction,
// 9 spring, 10 driver amplitude, 11 driver frequency, 12 mass, 13 score,
// 14 entropy.

#include <string>
#include <string_view>

#include "engine/calist.h"
#include "ui/panels/panel_context.h"
#include "ui/panels/panel_view.h"

namespace tivra {

// Control ids.
enum : int {
  kExpPicture = 655,
  kExpVertMax = 107,
  kExpVertList = 103,
  kExpVertMin = 109,
  kExpMultScaling = 104,
  kExpAddScaling = 105,
  kExpOK = 112,
  kExpExit = 113,
  kExpHorzMin = 110,
  kExpHorzList = 102,
  kExpHorzMax = 111,
};

// Room for more ramp values than a population can show.
inline constexpr int kRampSize = 50;

// What outlives the panel: the ranges per parameter and axis, the axis
// choice per parameter group, the current axes and the grid's edge.
struct ExpState {
  ExpState();
  double MinX[16], MaxX[16], MinY[16], MaxY[16];
  unsigned scaling = kExpMultScaling;
  int CurHorzParam = 0;
  int CurVertParam = 0;
  int numCAs = 0;
  int dimension = 0;
  int cur_group = 0;
  int type_ca = 0;
  int X_Index[6] = {};
  int Y_Index[6] = {};
  double RampX[kRampSize] = {};
  double RampY[kRampSize] = {};
};

// True for the codes that are never ramped: none and the two read-outs.
inline bool IsReadOut(int paramcode) {
  return paramcode == 0 || paramcode == 13 || paramcode == 14;
}

// The ramp of `dim` x `dim` values from `min` to `max` for the axis
// `hvparam` (102 horizontal, else vertical) with `v_h_param` the other
// axis's code (0: a one-axis sweep through the CAs in index order).
// `scaling` 104 steps by a constant factor, anything else by a constant
// difference. A factor needs a positive minimum and maximum: a range that
// starts (or ends) at 0 or below is stepped additively instead.
void RampTable(double* ramp, double min, double max, int dim, int hvparam, int v_h_param,
               unsigned scaling);

// The longest leading decimal number of `text` (0 when there is none), read
// from at most its first 31 characters. Out-of-range numbers give the
// largest double of their sign, or 0 for a vanishing one.
double ParseRangeText(std::string_view text);

// A range bound as the boxes show it ("%.2f").
std::string FormatRange(double value);

class ExpLogic {
 public:
  ExpLogic(PanelView& view, const PanelContext& context, ExpState& state)
      : view_(view), context_(context), state_(state) {}

  // The dialog procedure; true when the message was handled.
  bool EXPPROC(PanelMessage message, int id = 0, Notify notify = Notify::None);

  void ShowParams();
  int EqValue(int NewValue) const;
  void GetCurValues(double* curval, int paramcode, int numCAs) const;
  void ShowRange(double minx, double maxx, double miny, double maxy, int hparam, int vparam);
  void ShowGrid(int dimension);
  void FillGrid(const double* rampX, const double* rampY, int d, int hparam, int vparam);

 private:
  void Refresh();
  void InstallRamps();
  void StoreRange(int id);
  void ShowRangeBox(int id, bool shown, double value);

  PanelView& view_;
  PanelContext context_;
  ExpState& state_;
  GridPicture picture_;
};

}  // namespace tivra
