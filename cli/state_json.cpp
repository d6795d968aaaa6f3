#include "cli/state_json.h"

#include <cmath>
#include <string>

#include "engine/number_text.h"

namespace tivra::cli {
namespace {

template <typename Real>
std::string RealText(Real x) {
  if (!std::isfinite(x)) return "null";
  return ShortestText(x);
}

// Writes `"key": value` pairs separated by commas.
class ObjectWriter {
 public:
  ObjectWriter(std::ostream& out, const char* indent) : out_(out), indent_(indent) {}
  template <typename T>
  void Int(const char* key, T value) {
    Key(key);
    out_ << static_cast<long long>(value);
  }
  void Real(const char* key, float value) {
    Key(key);
    out_ << RealText(value);
  }
  void Real(const char* key, double value) {
    Key(key);
    out_ << RealText(value);
  }
  template <typename F>
  void IntArray(const char* key, int n, F value) {
    Key(key);
    out_ << '[';
    for (int i = 0; i < n; ++i) out_ << (i ? "," : "") << static_cast<long long>(value(i));
    out_ << ']';
  }
  template <typename F>
  void RealArray(const char* key, int n, F value) {
    Key(key);
    out_ << '[';
    for (int i = 0; i < n; ++i) out_ << (i ? "," : "") << RealText(value(i));
    out_ << ']';
  }
  std::ostream& Key(const char* key) {
    out_ << (first_ ? "" : ",") << '\n' << indent_ << '"' << key << "\": ";
    first_ = false;
    return out_;
  }

 private:
  std::ostream& out_;
  const char* indent_;
  bool first_ = true;
};

void WriteCA(std::ostream& out, const CA& ca) {
  out << "    {";
  ObjectWriter w(out, "      ");
  const int n = ca.horz_count < 0 ? 0 : ca.horz_count;
  w.Int("type_ca", ca.type_ca);
  w.Int("radius", ca.radius);
  w.Int("states", ca.states);
  w.Int("statebits", ca.statebits);
  w.Int("nabesize", ca.nabesize);
  w.Int("nabeoptions", ca.nabeoptions);
  w.Real("lambda", ca.lambda);
  w.Real("actual_lambda", ca.actual_lambda);
  w.Real("time_step", ca.time_step);
  w.Real("space_step", ca.space_step);
  w.Real("acceleration_multiplier", ca.acceleration_multiplier);
  w.Real("half_time_step", ca.half_time_step);
  w.Real("frequency_factor", ca.frequency_factor);
  w.Real("max_intensity", ca.max_intensity);
  w.Real("max_velocity", ca.max_velocity);
  w.Real("friction_multiplier", ca.friction_multiplier);
  w.Real("spring_multiplier", ca.spring_multiplier);
  w.Real("mass", ca.mass);
  w.Real("driver_multiplier", ca.driver_multiplier);
  w.Real("frequency_multiplier", ca.frequency_multiplier);
  w.Real("heat_inc", ca.heat_inc);
  w.Int("band_count", ca.band_count);
  w.Real("time", ca.time);
  w.Real("entropy", ca.entropy);
  w.Real("target_entropy", ca.target_entropy);
  w.Real("entropy_bonus", ca.entropy_bonus);
  w.Real("fail_stripe", ca.fail_stripe);
  w.Real("score", ca.score);
  w.Int("wrapflag", ca.wrapflag);
  w.Int("generatorflag", ca.generatorflag);
  w.Int("showmode", ca.showmode);
  w.Int("minx", ca.minx);
  w.Int("miny", ca.miny);
  w.Int("maxx", ca.maxx);
  w.Int("maxy", ca.maxy);
  w.Int("horz_count", ca.horz_count);
  w.Int("vert_count", ca.vert_count);
  if (IsDigital(ca.type_ca)) {
    w.IntArray("lookup", ca.nabeoptions, [&](int i) { return ca.lookup[i]; });
  }
  w.IntArray("colortable", 256, [&](int i) { return ca.colortable[i]; });
  w.IntArray("source_row", n, [&](int i) { return ca.source_row[i]; });
  if (!IsDigital(ca.type_ca)) {
    w.RealArray("intensity", n, [&](int i) { return ca.wave_source_row[i].intensity; });
    w.RealArray("velocity", n, [&](int i) { return ca.wave_source_row[i].velocity; });
  }
  out << "\n    }";
}

}  // namespace

void WriteStateJson(std::ostream& out, const CAlist& p, const RunInfo& run) {
  out << '{';
  ObjectWriter w(out, "  ");
  w.Int("W", W);
  w.Int("seed", run.seed);
  w.Int("ticks", run.ticks);
  w.Int("count", p.count);
  w.Int("CA_count_per_edge", p.CA_count_per_edge);
  w.Int("viewmode", p.viewmode);
  w.Int("showvelocity", p.showvelocity);
  w.Int("breedflag", p.breedflag);
  w.Int("breedcycle", p.breedcycle);
  w.Int("breedcycle_count", p.breedcycle_count);
  w.Int("evolveflag", p.evolveflag);
  w.Int("mutateflag", p.mutateflag);
  w.Real("mutation_strength", p.mutation_strength);
  w.Int("stripekillflag", p.stripekillflag);
  w.Int("stripeseedflag", p.stripeseedflag);
  w.Int("zoomflag", p.zoomflag);
  w.Key("cas") << '[';
  for (int i = 0; i < p.count && i < kMaxCAs; ++i) {
    out << (i ? ",\n" : "\n");
    WriteCA(out, *p.list[i]);
  }
  out << "\n  ]\n}\n";
}

}  // namespace tivra::cli
