#include "engine/ca_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <ostream>
#include <utility>

#include "engine/calist.h"

namespace tivra {

namespace {

constexpr const char* kBreak = "\r\n";

// Integers whose value is checked by the caller.
constexpr std::pair<int64_t, int64_t> kAnyInt{-(int64_t{1} << 62), int64_t{1} << 62};

// A digital size is usable when it is one of the preset pairs: these are
// exactly the pairs with 2, 4, 8 or 16 states that the size check accepts.
bool IsDigitalSize(int64_t radius, int64_t states) {
  for (int row = 0; row < 11; ++row) {
    if (RADIUS[row] == radius && STATES[row] == states) return true;
  }
  return false;
}

int TableSize(int radius, int states) {
  int n = 1;
  for (int i = 0; i < 2 * radius + 1; ++i) n *= states;
  return n;
}

void AppendInt(std::string& out, int64_t v) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, res.ptr);
}

// Fixed-point text of `value` (a float or a double) with the fewest decimals
// >= 2 that read back, through a double, to exactly `value`. The shortest
// text of the value's own type gives where to start: no closer text exists
// with fewer decimals. Tiny values may need hundreds of decimals; the buffer
// holds any double in full.
template <typename T>
std::string FormatFixed(T value) {
  if (!std::isfinite(value)) return "0.00";
  if (value == 0) value = 0;  // no "-0.00"
  static thread_local std::string buf(1600, '\0');
  char* first = buf.data();
  char* last = first + buf.size();
  std::to_chars_result res = std::to_chars(first, last, value, std::chars_format::fixed);
  int decimals = 2;
  if (res.ec == std::errc()) {
    std::string_view shortest(first, static_cast<size_t>(res.ptr - first));
    size_t dot = shortest.find('.');
    if (dot != std::string_view::npos) {
      decimals = std::max(decimals, static_cast<int>(shortest.size() - dot - 1));
    }
  }
  for (; decimals <= 1100; ++decimals) {
    res =
        std::to_chars(first, last, static_cast<double>(value), std::chars_format::fixed, decimals);
    if (res.ec != std::errc()) break;
    double back = 0;
    auto parsed = std::from_chars(first, res.ptr, back);
    if (parsed.ec == std::errc() && static_cast<T>(back) == value) {
      return std::string(first, res.ptr);
    }
  }
  return std::string(first, res.ptr);
}

}  // namespace

// --- formatting --------------------------------------------------------

std::string FormatReal(double value) { return FormatFixed(value); }

std::string FormatFloat(float value) { return FormatFixed(value); }

// --- the reader -----------------------------------------------------------

namespace {

uint8_t ReadFlag(TextCursor& in, const char* what) {
  return static_cast<uint8_t>(in.ReadInt(what, 0, 0xFFFFFFFF) & 0xFF);
}

// One byte list of the format: per value an unsigned number below `limit`
// and one character. Stores the first `store` values.
void ReadByteList(TextCursor& in, int64_t n, int64_t store, int limit, const char* what,
                  std::vector<uint8_t>& out) {
  out.assign(static_cast<size_t>(store), 0);
  for (int64_t i = 0; i < n; ++i) {
    int64_t v = in.ReadInt(what, 0, limit - 1);
    if (i < store) out[static_cast<size_t>(i)] = static_cast<uint8_t>(v);
    in.SkipChar();
  }
}

void ReadColors(TextCursor& in, int count, std::vector<uint32_t>& out) {
  out.assign(static_cast<size_t>(count), 0);
  for (int i = 0; i < count; ++i) {
    uint32_t rgb[3];
    for (uint32_t& c : rgb) {
      c = static_cast<uint32_t>(in.ReadInt("a colour", 0, 0xFFFFFFFF) & 0xFF);
      in.SkipChar();
    }
    out[static_cast<size_t>(i)] = rgb[0] + 256 * rgb[1] + 65536 * rgb[2];
  }
}

// Row header "The <name> with <n> values follows:"; returns n.
int64_t ReadRowHeader(TextCursor& in, const char* what) {
  in.SkipWords(3, what);
  int64_t n = in.ReadInt(what, 0, std::numeric_limits<int32_t>::max());
  in.SkipRestOfLine();
  return n;
}

void AddReplaced(std::string& list, const char* name) {
  if (!list.empty()) list += ", ";
  list += name;
}

// A step of 0 keeps its sign, if the file wrote one, and becomes large enough
// to pass the near-zero test of the step operations.
float ReplaceZeroStep(float v, CARecord& r, const char* name) {
  if (v != 0) return v;
  AddReplaced(r.replaced, name);
  return std::signbit(v) ? -0.0003f : 0.0003f;
}

float ReadPositive(TextCursor& in, const char* what) {
  int line = in.Line();
  float v = in.ReadFloat(what);
  if (!(v > 0)) {
    throw FileFormatError(line, std::string("The value of ") + what + " must be above 0.");
  }
  return v;
}

// The physical parameters within the limits the panels and the Information
// Grid keep, and where those set no upper limit within ones the rules run on
// for any number of rows: a chain with an intensity range of 3e38 and a time
// step of 1 overflows to NaN within a few dozen ticks. Only magnitudes are
// capped, with no lower limits, so the small values of older files and of
// evolution load unchanged; the driver is not held within the intensity
// range, as files the program wrote hold larger ones.
void BringIntoLimits(CARecord& r) {
  auto cap = [](float& v, float limit) {
    if (v > limit) v = limit;
    if (v < -limit) v = -limit;
  };
  cap(r.time_step, 10);
  cap(r.space_step, 100);
  cap(r.max_intensity, 10000);  // both ranges are above 0 already
  cap(r.max_velocity, 1000);
  cap(r.heat_inc, 256);
  cap(r.friction_multiplier, 10000);
  cap(r.spring_multiplier, 10000);
  cap(r.driver_multiplier, 10000);
  cap(r.frequency_multiplier, 1000);
  cap(r.mass, 10000);
}

}  // namespace

CARecord ParseCARecord(TextCursor& in) {
  CARecord r;
  in.SkipWords(4, "the format version");
  int line = in.Line();
  int64_t version = in.ReadInt("the format version", kAnyInt.first, kAnyInt.second);
  if (version < 1 || version > 3) {
    throw FileFormatError(
        line, "Unknown CA file format version " + std::to_string(version) + " (1 to 3 are known).");
  }
  r.version = static_cast<int>(version);
  in.SkipChar();

  int64_t radius = 0, states = 0;
  if (r.version >= 3) {
    in.SkipWords(2, "the CA type");
    r.type = static_cast<int>(in.ReadInt("the CA type", kStandard, kFermiPastaUlam));
    in.SkipChar();
    in.SkipWords(1, "the radius");
    line = in.Line();
    radius = in.ReadInt("the radius", kAnyInt.first, kAnyInt.second);
    in.SkipWords(1, "the states");
    states = in.ReadInt("the states", kAnyInt.first, kAnyInt.second);
  } else {
    r.type = kStandard;
    states = in.ReadInt("the states", kAnyInt.first, kAnyInt.second);
    line = in.Line();
    in.SkipWords(3, "the radius");
    radius = in.ReadInt("the radius", kAnyInt.first, kAnyInt.second);
  }
  bool digital = IsDigital(r.type);
  if (digital) {
    if (!IsDigitalSize(radius, states)) {
      throw FileFormatError(line, "Radius " + std::to_string(radius) + " with " +
                                      std::to_string(states) +
                                      " states is not a size a digital CA can take.");
    }
    r.radius = static_cast<int>(radius);
    r.states = static_cast<int>(states);
  } else {
    r.radius = 1;
    r.states = 256;
  }
  if (r.version >= 3) in.SkipChar();  // the "." ending the size line
  in.SkipChar();
  in.SkipRestOfLine();

  if (r.version != 3 || digital) {
    int n = TableSize(r.radius, r.states);
    ReadByteList(in, n, n, r.states, "a lookup table entry", r.lookup);
  }

  if (r.version == 2) {
    in.SkipChar();
    in.SkipRestOfLine();
    r.has_colors = true;
    ReadColors(in, r.states, r.colors);
  } else if (r.version == 3) {
    in.SkipWords(4, "the colour count");
    line = in.Line();
    int64_t count = in.ReadInt("the colour count", 0, std::numeric_limits<int32_t>::max());
    if (count > 256) {
      throw FileFormatError(
          line, "Wrong # of colors saved! (" + std::to_string(count) + ", at most 256)");
    }
    in.SkipWords(3, "the colours");
    r.has_colors = true;
    ReadColors(in, r.states, r.colors);
  }
  if (r.version != 3) return r;

  in.SkipWords(3, "the show mode");
  r.showmode = static_cast<int16_t>(in.ReadInt("the show mode", -32768, 32767));
  in.SkipWords(3, "the generator flag");
  r.generatorflag = ReadFlag(in, "the generator flag");
  in.SkipWords(3, "the wrap flag");
  r.wrapflag = ReadFlag(in, "the wrap flag");
  in.SkipWords(3, "the lambda value");
  r.lambda = in.ReadReal("the lambda value");
  in.SkipWords(3, "the entropy level");
  r.target_entropy = in.ReadReal("the entropy level");
  in.SkipWords(3, "the entropy score");
  r.entropy_bonus = in.ReadReal("the entropy score");
  in.SkipWords(3, "the failstripe value");
  r.fail_stripe = in.ReadReal("the failstripe value");

  if (digital) {
    int64_t n = ReadRowHeader(in, "the source row");
    int64_t store = std::min<int64_t>(n, W);
    ReadByteList(in, n, store, r.states, "a source row cell", r.source_row);
    if (r.type == kReversible) {
      int64_t np = ReadRowHeader(in, "the past row");
      ReadByteList(in, np, std::min(np, store), r.states, "a past row cell", r.past_row);
    }
    return r;
  }

  int64_t n = ReadRowHeader(in, "the wave row");
  int64_t store = std::min<int64_t>(n, W);
  r.wave_row.assign(static_cast<size_t>(store), {0, 0});
  for (int64_t i = 0; i < n; ++i) {
    float intensity = in.ReadFloat("a wave cell intensity");
    in.SkipChar();
    float velocity = in.ReadFloat("a wave cell velocity");
    in.SkipChar();
    if (i < store) r.wave_row[static_cast<size_t>(i)] = {intensity, velocity};
  }
  in.SkipWords(3, "the time step");
  r.time_step = ReplaceZeroStep(in.ReadFloat("the time step"), r, "time step");
  in.SkipWords(3, "the space step");
  float space_step = in.ReadFloat("the space step");
  // Only these two types use a space step of their own; the others derive it.
  r.space_step = r.type == kDrivenHeat || r.type == kFermiPastaUlam
                     ? ReplaceZeroStep(space_step, r, "space step")
                     : space_step;
  in.SkipWords(3, "the band count");
  r.band_count = static_cast<int16_t>(in.ReadInt("the band count", 2, 255));
  in.SkipWords(3, "the heat increment");
  r.heat_inc = in.ReadFloat("the heat increment");
  in.SkipWords(3, "the intensity range");
  r.max_intensity = ReadPositive(in, "the intensity range");
  in.SkipWords(3, "the velocity range");
  r.max_velocity = ReadPositive(in, "the velocity range");
  in.SkipWords(3, "the friction multiplier");
  r.friction_multiplier = in.ReadFloat("the friction multiplier");
  in.SkipWords(3, "the spring multiplier");
  r.spring_multiplier = in.ReadFloat("the spring multiplier");
  in.SkipWords(3, "the driver multiplier");
  r.driver_multiplier = in.ReadFloat("the driver multiplier");
  in.SkipWords(3, "the frequency multiplier");
  r.frequency_multiplier = in.ReadFloat("the frequency multiplier");
  in.SkipWords(2, "the mass");
  r.mass = in.ReadFloat("the mass");
  if (r.mass == 0) {
    r.mass = 0.1f;
    AddReplaced(r.replaced, "mass");
  }
  BringIntoLimits(r);
  // The derived values the rules run on must be finite too: a step of 1e-30
  // is not 0, yet dividing by its square is not a number any more.
  double ts = r.time_step;
  double ss = r.type == kDrivenHeat || r.type == kFermiPastaUlam ? r.space_step
                                                                 : static_cast<float>(2.0 * ts);
  float accel = static_cast<float>(ts / (ss * ss));
  float factor = static_cast<float>(r.frequency_multiplier * 6.283185306 / (ts * 200));
  if (!std::isfinite(accel) || !std::isfinite(factor) ||
      !std::isfinite(static_cast<float>(2.0 * ts))) {
    in.Fail("The time step, space step and frequency multiplier give values out of range.");
  }
  return r;
}

void InstallCARecord(const CARecord& r, CA& ca) {
  ca.Settype(r.type);
  ca.Changeradiusandstates(r.radius, r.states);
  size_t entries = std::min<size_t>(r.lookup.size(), kLookupSize);
  for (size_t i = 0; i < entries; ++i) ca.lookup[i] = r.lookup[i];

  if (r.has_colors) {
    for (size_t i = 0; i < r.colors.size() && i < 256; ++i) ca.colortable[i] = r.colors[i];
  } else {
    ca.Setoldcolor();
  }

  if (r.version == 3) {
    ca.showmode = r.showmode;
    ca.generatorflag = r.generatorflag;
    ca.wrapflag = r.wrapflag;
    ca.lambda = r.lambda;
    ca.target_entropy = r.target_entropy;
    ca.entropy_bonus = r.entropy_bonus;
    ca.fail_stripe = r.fail_stripe;

    // Restart the ring at buffer 0. The current rows are moved there first,
    // so that the cells a narrower file does not cover keep what the CA
    // showed, not what an older ring slot held.
    ca.SyncRows();
    ca.RestartRowRing();
    ca.RestartWaveRing();

    for (size_t i = 0; i < r.source_row.size(); ++i) ca.source_row[i] = r.source_row[i];
    for (size_t i = 0; i < r.past_row.size(); ++i) ca.past_row[i] = r.past_row[i];
    if (!IsDigital(r.type)) {
      for (size_t i = 0; i < r.wave_row.size(); ++i) {
        ca.wave_source_row[i].intensity = r.wave_row[i].intensity;
        ca.wave_source_row[i].velocity = r.wave_row[i].velocity;
      }
      ca.time_step = r.time_step;
      ca.space_step = r.space_step;
      ca.band_count = r.band_count;
      ca.heat_inc = r.heat_inc;
      ca.max_intensity = r.max_intensity;
      ca.max_velocity = r.max_velocity;
      ca.friction_multiplier = r.friction_multiplier;
      ca.spring_multiplier = r.spring_multiplier;
      ca.driver_multiplier = r.driver_multiplier;
      ca.frequency_multiplier = r.frequency_multiplier;
      ca.mass = r.mass;
      ca.Adjust_acceleration_multiplier();
    }
  }
  ca.Computeactual_lambda();
  ca.entropy = 0.0;
  ca.score = 0.0;
}

// --- the writer -------------------------------------------------------------

void AppendByteList(std::string& out, const uint8_t* values, int n) {
  out += kBreak;
  for (int i = 0; i < n; ++i) {
    AppendInt(out, values[i]);
    out += ',';
    if ((i + 1) % 27 == 0) out += kBreak;
  }
}

namespace {

void AppendLine(std::string& out, const char* label) {
  out += kBreak;
  out += label;
}

void AppendLineInt(std::string& out, const char* label, int64_t v) {
  AppendLine(out, label);
  AppendInt(out, v);
}

void AppendLineReal(std::string& out, const char* label, double v) {
  AppendLine(out, label);
  out += FormatReal(v);
}

void AppendLineFloat(std::string& out, const char* label, float v) {
  AppendLine(out, label);
  out += FormatFloat(v);
}

void AppendRowHeader(std::string& out, const char* name) {
  out += kBreak;
  out += "The ";
  out += name;
  out += " with ";
  AppendInt(out, W);
  out += " values follows:";
}

}  // namespace

void AppendCARecord(std::string& out, CA& ca) {
  bool digital = IsDigital(ca.type_ca);
  AppendLine(out, "1D CA file format 3.");
  AppendLineInt(out, "CA type ", ca.type_ca);
  AppendLineInt(out, "radius ", ca.radius);
  out += " states ";
  AppendInt(out, ca.states);
  out += '.';
  if (digital) {
    AppendLineInt(out, "The lookup table with ", ca.nabeoptions);
    out += " entries follows:";
    AppendByteList(out, ca.lookup.get(), ca.nabeoptions);
  } else {
    AppendLine(out, "Lookup table is not used.");
    out += kBreak;
  }
  int colors = std::clamp<int>(ca.states, 0, 256);
  AppendLineInt(out, "The color table with ", colors);
  out += " Red,Green,Blue values follows:";
  out += kBreak;
  for (int i = 0; i < colors; ++i) {
    uint32_t c = ca.colortable[i];
    AppendInt(out, c & 0xFF);
    out += ',';
    AppendInt(out, (c >> 8) & 0xFF);
    out += ',';
    AppendInt(out, (c >> 16) & 0xFF);
    out += ',';
    if ((i + 1) % 7 == 0) out += kBreak;
  }
  AppendLineInt(out, "Show mode is ", ca.showmode);
  AppendLineInt(out, "Generator flag is ", ca.generatorflag);
  AppendLineInt(out, "Wrap flag is ", ca.wrapflag);
  AppendLineReal(out, "Lambda value of ", ca.lambda);
  AppendLineReal(out, "Entropy level of ", ca.target_entropy);
  AppendLineReal(out, "Entropy score of ", ca.entropy_bonus);
  AppendLineReal(out, "Failstripe value of ", ca.fail_stripe);

  ca.SyncRows();
  if (digital) {
    AppendRowHeader(out, "source_row");
    AppendByteList(out, ca.source_row, W);
    if (ca.type_ca == kReversible) {
      AppendRowHeader(out, "past_row");
      AppendByteList(out, ca.past_row, W);
    }
    return;
  }
  AppendRowHeader(out, "wave_source_row");
  out += kBreak;
  for (int i = 0; i < W; ++i) {
    out += FormatFloat(ca.wave_source_row[i].intensity);
    out += ',';
    out += FormatFloat(ca.wave_source_row[i].velocity);
    out += ',';
    if ((i + 1) % 9 == 0) out += kBreak;
  }
  AppendLineFloat(out, "Time step is ", ca.time_step);
  AppendLineFloat(out, "Space step is ", ca.space_step);
  AppendLineInt(out, "Band count is ", ca.band_count);
  AppendLineFloat(out, "Heat increment is ", ca.heat_inc);
  AppendLineFloat(out, "Intensity range is ", ca.max_intensity);
  AppendLineFloat(out, "Velocity range is ", ca.max_velocity);
  AppendLineFloat(out, "Friction multiplier is ", ca.friction_multiplier);
  AppendLineFloat(out, "Spring multiplier is ", ca.spring_multiplier);
  AppendLineFloat(out, "Driver multiplier is ", ca.driver_multiplier);
  AppendLineFloat(out, "Frequency multiplier is ", ca.frequency_multiplier);
  AppendLineFloat(out, "Mass is ", ca.mass);
}

void WriteCARecord(std::ostream& out, CA& ca) {
  std::string text;
  AppendCARecord(text, ca);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace tivra
