#include "ui/panels/exp.h"

#include <cctype>
#include <cfloat>
#include <cmath>

#include "engine/ca.h"
#include "engine/calist.h"
#include "engine/number_text.h"
#include "engine/parameters.h"

namespace tivra {

namespace {

// The parameter codes of each group's vertical list; the horizontal list is
// the same without its first entry, "No Param". The labels are the
// parameters' own.
struct ParamGroup {
  int size;
  int codes[13];
};
constexpr ParamGroup kGroups[6] = {
    {4, {0, 6, 14, 13}},
    {8, {0, 1, 2, 3, 4, 7, 14, 13}},
    {9, {0, 1, 2, 3, 4, 7, 9, 14, 13}},
    {9, {0, 1, 2, 3, 4, 5, 7, 14, 13}},
    {12, {0, 1, 3, 4, 7, 9, 8, 10, 11, 12, 14, 13}},
    {13, {0, 1, 2, 3, 4, 7, 9, 8, 10, 11, 12, 14, 13}},
};

const char* ListLabel(int code, int type) {
  const Parameter* p = FindGridParameter(code);
  return p == nullptr ? "No Param" : p->GridLabel(type);
}

// The parameter group of a type code 10 ... 19.
int GroupOf(int type) {
  switch (type) {
    case kStandard:
    case kReversible:
      return 0;
    case kWaveEquation:
    case kWaveEquation2:
      return 1;
    case kFermiPastaUlam:
      return 2;
    case kDrivenHeat:
      return 3;
    case kOscillators:
    case kDiverseOsc:
      return 4;
    default:
      return 5;  // kWaveOsc, kDiverseWaveOsc
  }
}

bool IsCAType(int type) { return type >= kStandard && type <= kFermiPastaUlam; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

ExpState::ExpState() {
  // The initial range of a parameter is the same for both axes.
  for (int i = 0; i < 16; ++i) {
    const Parameter* p = FindGridParameter(i);
    MinX[i] = MinY[i] = p != nullptr ? p->grid_min : 0.0;
    MaxX[i] = MaxY[i] = p != nullptr ? p->grid_max : 0.0;
  }
}

double ParseRangeText(std::string_view text) {
  text = text.substr(0, 31);
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool minus = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) minus = text[i++] == '-';
  std::string whole, fraction;
  while (i < text.size() && IsDigit(text[i])) whole += text[i++];
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && IsDigit(text[i])) fraction += text[i++];
  }
  if (whole.empty() && fraction.empty()) return 0;
  // An exponent counts only when at least one digit follows it.
  long exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    size_t j = i + 1;
    bool negative = false;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) negative = text[j++] == '-';
    if (j < text.size() && IsDigit(text[j])) {
      while (j < text.size() && IsDigit(text[j])) {
        if (exponent < 100000) exponent = exponent * 10 + (text[j] - '0');
        ++j;
      }
      if (negative) exponent = -exponent;
    }
  }
  std::string number = minus ? "-" : "";
  number.append(whole.empty() ? "0" : whole).append(".");
  number.append(fraction.empty() ? "0" : fraction).append("e").append(std::to_string(exponent));
  double value = 0;
  const auto result = ParseReal(number.data(), number.data() + number.size(), value);
  if (result.ec == std::errc::result_out_of_range) {
    // Decide between overflow and underflow from the decimal magnitude.
    size_t lead = whole.find_first_not_of('0');
    long magnitude = exponent;
    if (lead != std::string::npos) {
      magnitude += static_cast<long>(whole.size() - lead);
    } else {
      size_t first = fraction.find_first_not_of('0');
      magnitude -= first == std::string::npos ? 100000 : static_cast<long>(first);
    }
    if (magnitude <= 0) return minus ? -0.0 : 0.0;
    return minus ? -DBL_MAX : DBL_MAX;
  }
  return value;
}

std::string FormatRange(double value) { return FixedText(value, 2); }

void RampTable(double* ramp, double min, double max, int dim, int hvparam, int v_h_param,
               unsigned scaling) {
  if (dim < 1 || dim * dim > kRampSize) return;
  const int n = dim * dim;
  int steps;
  if (v_h_param == 0) {
    steps = n == 1 ? 1 : n - 1;
  } else {
    steps = dim == 1 ? 1 : dim - 1;
  }
  const bool factor = scaling == kExpMultScaling && min > 0 && max > 0;
  const double q = factor ? std::exp((std::log(max) - std::log(min)) / steps) : 0.0;
  const double difference = (max - min) / steps;
  auto value = [&](int k) { return factor ? min * std::pow(q, k) : min + difference * k; };

  if (v_h_param == 0) {
    for (int k = 0; k < n; ++k) ramp[k] = value(k);
  } else if (hvparam == kExpHorzList) {
    for (int r = 0; r <= n - dim; r += dim) {
      for (int k = 0; k < dim; ++k) ramp[r + k] = value(k);
    }
  } else {
    double temp[kRampSize];
    for (int k = 0; k < dim; ++k) temp[k] = value(k);
    int j = 0;
    for (int r = 0; r <= n - dim; r += dim, ++j) {
      for (int k = 0; k < dim; ++k) ramp[r + k] = temp[dim - 1 - j];
    }
  }
}

bool ExpLogic::EXPPROC(PanelMessage message, int id, Notify notify) {
  switch (message) {
    case PanelMessage::InitDialog:
      state_.scaling = kExpMultScaling;
      CheckRadioButton(view_, kExpMultScaling, kExpAddScaling, kExpMultScaling);
      context_.host->RequestPanelRefresh();
      return true;
    case PanelMessage::Move:
    case PanelMessage::Paint:
      Refresh();
      return true;
    case PanelMessage::Close:
      view_.Close();
      return true;
    case PanelMessage::Destroy:
      return true;
    case PanelMessage::Command:
      break;
    default:
      return false;
  }

  switch (id) {
    case kExpHorzList:
    case kExpVertList: {
      if (notify != Notify::SelChange) break;
      const int selection = view_.GetSelection(id);
      if (selection < 0) break;
      if (id == kExpHorzList) {
        state_.X_Index[state_.cur_group] = selection;
        state_.CurHorzParam = EqValue(selection + 1);
      } else {
        state_.Y_Index[state_.cur_group] = selection;
        state_.CurVertParam = EqValue(selection);
      }
      Refresh();
      break;
    }
    case kExpMultScaling:
    case kExpAddScaling:
      state_.scaling = static_cast<unsigned>(id);
      break;
    case kExpHorzMin:
    case kExpHorzMax:
    case kExpVertMin:
    case kExpVertMax:
      StoreRange(id);
      break;
    case kExpOK:
      InstallRamps();
      context_.host->RequestPanelRefresh();
      break;
    case kExpExit:
      view_.Close();
      break;
    case kRefreshCommand:
      Refresh();
      break;
    default:
      break;
  }
  return true;
}

void ExpLogic::Refresh() {
  CAlist* population = context_.population;
  state_.type_ca = population->FocusCA()->Gettype();
  ShowParams();
  const int H = state_.CurHorzParam = EqValue(state_.X_Index[state_.cur_group] + 1);
  const int V = state_.CurVertParam = EqValue(state_.Y_Index[state_.cur_group]);

  const bool both_readouts = (H == 13 || H == 14) && (V == 13 || V == 14);
  view_.SetEnabled(kExpMultScaling, !both_readouts);
  view_.SetEnabled(kExpAddScaling, !both_readouts);
  view_.SetEnabled(kExpOK, !both_readouts);

  ShowRange(state_.MinX[H], state_.MaxX[H], state_.MinY[V], state_.MaxY[V], H, V);

  state_.numCAs = population->Count();
  state_.dimension = static_cast<int>(std::sqrt(static_cast<double>(state_.numCAs)));
  GetCurValues(state_.RampX, H, state_.numCAs);
  GetCurValues(state_.RampY, V, state_.numCAs);
  ShowGrid(state_.dimension);
  FillGrid(state_.RampX, state_.RampY, state_.dimension, H, V);
}

void ExpLogic::ShowParams() {
  view_.ResetList(kExpVertList);
  view_.ResetList(kExpHorzList);
  if (!IsCAType(state_.type_ca)) return;
  state_.cur_group = GroupOf(state_.type_ca);
  const ParamGroup& group = kGroups[state_.cur_group];
  for (int p = 0; p < group.size; ++p) {
    const char* label = ListLabel(group.codes[p], state_.type_ca);
    view_.AddItem(kExpVertList, label);
    if (p > 0) view_.AddItem(kExpHorzList, label);
  }
  view_.SetSelection(kExpVertList, state_.Y_Index[state_.cur_group]);
  view_.SetSelection(kExpHorzList, state_.X_Index[state_.cur_group]);
}

int ExpLogic::EqValue(int NewValue) const {
  if (!IsCAType(state_.type_ca)) return NewValue;
  const ParamGroup& group = kGroups[GroupOf(state_.type_ca)];
  if (NewValue < 0 || NewValue >= group.size) return 0;
  return group.codes[NewValue];
}

void ExpLogic::GetCurValues(double* curval, int paramcode, int numCAs) const {
  if (paramcode == 0) return;
  // A parameter that can be ramped is read in single precision, as its
  // setter stores it; the read-outs as they are; an unknown code as 0.
  const Parameter* p = FindGridParameter(paramcode);
  const bool single = p != nullptr && p->Settable();
  CAlist* population = context_.population;
  for (int i = 0; i < numCAs && i < kRampSize && i < kMaxCAs; ++i) {
    const double value = p != nullptr ? p->get(*population->GetCA(i)) : 0.0;
    curval[i] = single ? static_cast<float>(value) : value;
  }
}

void ExpLogic::ShowRange(double minx, double maxx, double miny, double maxy, int hparam,
                         int vparam) {
  ShowRangeBox(kExpHorzMin, !IsReadOut(hparam), minx);
  ShowRangeBox(kExpHorzMax, !IsReadOut(hparam), maxx);
  ShowRangeBox(kExpVertMin, !IsReadOut(vparam), miny);
  ShowRangeBox(kExpVertMax, !IsReadOut(vparam), maxy);
}

void ExpLogic::ShowRangeBox(int id, bool shown, double value) {
  view_.SetEnabled(id, shown);
  view_.SetText(id, shown ? FormatRange(value) : std::string());
  // The box reports its new text like any edit, so what is shown is stored.
  StoreRange(id);
}

void ExpLogic::StoreRange(int id) {
  const double value = ParseRangeText(view_.GetText(id));
  switch (id) {
    case kExpHorzMin:
      state_.MinX[state_.CurHorzParam] = value;
      break;
    case kExpHorzMax:
      state_.MaxX[state_.CurHorzParam] = value;
      break;
    case kExpVertMin:
      state_.MinY[state_.CurVertParam] = value;
      break;
    case kExpVertMax:
      state_.MaxY[state_.CurVertParam] = value;
      break;
    default:
      break;
  }
}

void ExpLogic::ShowGrid(int dimension) {
  picture_ = GridPicture{};
  const PictureMetrics metrics = view_.GetPictureMetrics(kExpPicture);
  const int w = metrics.width, h = metrics.height;
  for (int i = 1; dimension > 0 && i < dimension; ++i) {
    picture_.lines.push_back({i * (w / dimension), 0, i * (w / dimension), h});
    picture_.lines.push_back({0, i * (h / dimension), w, i * (h / dimension)});
  }
  view_.SetPicture(kExpPicture, picture_);
}

void ExpLogic::FillGrid(const double* rampX, const double* rampY, int d, int hparam, int vparam) {
  if (d < 1 || d * d > kRampSize || (hparam == 0 && vparam == 0)) {
    view_.SetPicture(kExpPicture, picture_);
    return;
  }
  const PictureMetrics metrics = view_.GetPictureMetrics(kExpPicture);
  const int cw = metrics.char_width, lh = metrics.line_height;
  const int DimX = metrics.width / d, DimY = metrics.height / d;
  for (int r = 0; r < d; ++r) {
    for (int c = 0; c < d; ++c) {
      const int i = r * d + c;
      const int y = DimY * r + DimY / 2;
      auto x_for = [&](const std::string& text) {
        return DimX * c + DimX / 2 - (static_cast<int>(text.size()) * cw) / 2;
      };
      if (hparam != 0 && vparam != 0) {
        const std::string first = std::string("(").append(FormatRange(rampX[i])).append(",");
        const int x = x_for(first);
        picture_.texts.push_back({x, y - lh, first});
        picture_.texts.push_back(
            {x, y, std::string(" ").append(FormatRange(rampY[i])).append(")")});
      } else {
        const std::string text = FormatRange(hparam != 0 ? rampX[i] : rampY[i]);
        picture_.texts.push_back({x_for(text), y - lh, text});
      }
    }
  }
  view_.SetPicture(kExpPicture, picture_);
}

void ExpLogic::InstallRamps() {
  CAlist* population = context_.population;
  const int H = state_.CurHorzParam, V = state_.CurVertParam, d = state_.dimension;
  if (d < 1) return;
  // CAs beyond the square (a count that is not a square number) are given
  // back their own current values.
  const int count = population->Count();
  if (!IsReadOut(H)) {
    double MinMax[2] = {state_.MinX[H], state_.MaxX[H]};
    population->CheckRange(H, MinMax);
    state_.MinX[H] = MinMax[0];
    state_.MaxX[H] = MinMax[1];
    GetCurValues(state_.RampX, H, count);
    RampTable(state_.RampX, state_.MinX[H], state_.MaxX[H], d, kExpHorzList, V, state_.scaling);
    population->Install_Ramp(H, state_.RampX);
  }
  if (!IsReadOut(V)) {
    double MinMax[2] = {state_.MinY[V], state_.MaxY[V]};
    population->CheckRange(V, MinMax);
    state_.MinY[V] = MinMax[0];
    state_.MaxY[V] = MinMax[1];
    GetCurValues(state_.RampY, V, count);
    RampTable(state_.RampY, state_.MinY[V], state_.MaxY[V], d, kExpVertList, H, state_.scaling);
    population->Install_Ramp(V, state_.RampY);
  }
}

}  // namespace tivra
