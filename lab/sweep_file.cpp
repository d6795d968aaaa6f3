#include "lab/sweep_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <set>

#include "lab/run_limits.h"

namespace tivra::lab {
namespace {

using Json = nlohmann::ordered_json;

// Thrown for the first problem found; the message names the key.
struct Refusal {
  std::string key;
  std::string problem;
};

[[noreturn]] void Refuse(const std::string& key, const std::string& problem) {
  throw Refusal{key, problem};
}

// Finds a key given twice in one object while the parser reads it, with the
// dotted path of the object it is in.
class DuplicateKeys {
 public:
  bool operator()(int /*depth*/, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start:
        frames_.push_back({});
        break;
      case Json::parse_event_t::object_end:
        if (!frames_.empty()) frames_.pop_back();
        break;
      case Json::parse_event_t::key: {
        Frame& top = frames_.back();
        top.key = parsed.get<std::string>();
        if (!top.seen.insert(top.key).second && first_.empty()) first_ = Path();
        break;
      }
      default:
        break;
    }
    return true;
  }
  const std::string& First() const { return first_; }

 private:
  struct Frame {
    std::set<std::string> seen;
    std::string key;
  };
  std::string Path() const {
    std::string path;
    for (const Frame& f : frames_) path += (path.empty() ? "" : ".") + f.key;
    return path;
  }
  std::vector<Frame> frames_;
  std::string first_;
};

// The text of a JSON number as --set takes it: whole numbers as integers,
// reals so that they read back as the same double.
std::string NumberText(const Json& v, const std::string& key) {
  if (v.is_number_unsigned()) return std::to_string(v.get<unsigned long long>());
  if (v.is_number_integer()) return std::to_string(v.get<long long>());
  if (v.is_number_float()) return RealValueText(v.get<double>());
  Refuse(key, "must be a number, not " + v.dump());
}

long long WholeNumber(const Json& v, const std::string& key, long long lo, long long hi) {
  bool whole = v.is_number_integer() ||
               (v.is_number_float() && std::floor(v.get<double>()) == v.get<double>());
  if (whole) {
    double d = v.get<double>();
    if (d >= static_cast<double>(lo) && d <= static_cast<double>(hi)) {
      return v.is_number_float()
                 ? static_cast<long long>(d)
                 : (v.is_number_unsigned() ? static_cast<long long>(v.get<unsigned long long>())
                                           : v.get<long long>());
    }
  }
  Refuse(key, "must be a whole number from " + std::to_string(lo) + " to " + std::to_string(hi) +
                  ", not " + v.dump());
}

double RealNumber(const Json& v, const std::string& key) {
  if (!v.is_number()) {
    Refuse(key, "must be a number, not " + v.dump());
  }
  return v.get<double>();
}

// An object with exactly the keys `keys` (all required).
void NeedKeys(const Json& v, const std::string& key, std::initializer_list<const char*> keys) {
  std::string list;
  for (const char* k : keys) list += std::string(list.empty() ? "" : ", ") + "'" + k + "'";
  for (const auto& item : v.items()) {
    bool known = false;
    for (const char* k : keys) known = known || item.key() == k;
    if (!known) Refuse(key + "." + item.key(), "unknown key (this object takes " + list + ")");
  }
  for (const char* k : keys) {
    if (!v.contains(k)) Refuse(key, "needs " + list + "; '" + k + "' is missing");
  }
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A whole number of 1 to `most` digits, or -1.
long long Digits(std::string_view text, size_t most) {
  if (text.empty() || text.size() > most) return -1;
  long long v = 0;
  for (char c : text) {
    if (!IsDigit(c)) return -1;
    v = v * 10 + (c - '0');
  }
  return v;
}

// A --set key: NAME or I:NAME, NAME of lower-case letters, digits and '_'
// from a letter. The single run says whether NAME exists.
void CheckSettingKey(const std::string& key, const std::string& where) {
  std::string_view name = key;
  size_t colon = name.find(':');
  bool ok = colon == std::string_view::npos || Digits(name.substr(0, colon), 6) >= 0;
  if (colon != std::string_view::npos) name.remove_prefix(colon + 1);
  ok = ok && !name.empty() && name.front() >= 'a' && name.front() <= 'z';
  for (char c : name) ok = ok && ((c >= 'a' && c <= 'z') || IsDigit(c) || c == '_');
  if (!ok) Refuse(where, "not a setting key (NAME or I:NAME, e.g. lambda or 3:lambda)");
}

// A seed exactly as written: through a double the large philox seeds would
// round to their neighbours.
uint64_t Seed(const Json& v, const std::string& key, RandomKind kind) {
  const uint64_t most = MaxSeed(kind);
  constexpr double kExactDoubles = 9007199254740992.0;  // 2^53
  if (v.is_number_unsigned()) {
    const auto n = v.get<uint64_t>();
    if (n >= 1 && n <= most) return n;
  } else if (v.is_number_float()) {
    const double d = v.get<double>();
    if (std::floor(d) == d && d >= 1 && d <= kExactDoubles && static_cast<uint64_t>(d) <= most) {
      return static_cast<uint64_t>(d);
    }
  }
  std::string range = "must be a whole number from 1 to " + std::to_string(most) + " with the " +
                      RandomKindName(kind) + " source";
  if (kind == RandomKind::kClassic) {
    range += " (1 to " + std::to_string(kMaxPhiloxSeed) + " with \"rng\": \"philox\")";
  }
  Refuse(key, range + ", not " + v.dump());
}

std::vector<uint64_t> Seeds(const Json& v, RandomKind kind) {
  std::vector<uint64_t> seeds;
  if (v.is_array()) {
    if (v.empty()) Refuse("seeds", "needs at least one seed");
    for (size_t i = 0; i < v.size(); ++i) {
      seeds.push_back(Seed(v[i], "seeds[" + std::to_string(i) + "]", kind));
    }
  } else if (v.is_object()) {
    NeedKeys(v, "seeds", {"from", "count"});
    const uint64_t from = Seed(v["from"], "seeds.from", kind);
    // The last seed within the source's range, and no more seeds than runs.
    const uint64_t room = std::min<uint64_t>(MaxSeed(kind) - from + 1, kMaxSweepRuns);
    const auto count = static_cast<uint64_t>(
        WholeNumber(v["count"], "seeds.count", 1, static_cast<long long>(room)));
    for (uint64_t i = 0; i < count; ++i) seeds.push_back(from + i);
  } else {
    Refuse("seeds", "must be a list of seeds or {\"from\": S, \"count\": N}");
  }
  return seeds;
}

std::vector<std::string> VaryValues(const Json& v, const std::string& key) {
  std::vector<std::string> values;
  if (v.is_array()) {
    if (v.empty()) Refuse(key, "needs at least one value");
    for (size_t i = 0; i < v.size(); ++i) {
      values.push_back(NumberText(v[i], key + "[" + std::to_string(i) + "]"));
    }
  } else if (v.is_object()) {
    NeedKeys(v, key, {"from", "to", "steps"});
    double from = RealNumber(v["from"], key + ".from");
    double to = RealNumber(v["to"], key + ".to");
    long long steps = WholeNumber(v["steps"], key + ".steps", 1, kMaxSweepRuns);
    for (long long i = 0; i < steps; ++i) {
      double x = steps == 1
                     ? from
                     : from + static_cast<double>(i) * (to - from) / static_cast<double>(steps - 1);
      if (!std::isfinite(x)) Refuse(key, "its values overflow a double");
      values.push_back(RealValueText(x));
    }
  } else {
    Refuse(key, "must be a list of values or {\"from\": A, \"to\": B, \"steps\": N}");
  }
  return values;
}

SweepFile Read(const Json& doc) {
  if (!doc.is_object()) Refuse("", "the sweep file must hold one JSON object");
  SweepFile s;
  for (const auto& item : doc.items()) {
    static const std::set<std::string> known = {"experiment", "size",  "zoom", "ticks",
                                                "rng",        "seeds", "set",  "vary"};
    if (!known.count(item.key())) {
      Refuse(item.key(),
             "unknown key (known: experiment, size, zoom, ticks, rng, seeds, set, vary)");
    }
  }
  if (doc.contains("experiment")) {
    const Json& v = doc["experiment"];
    if (!v.is_string() || v.get<std::string>().empty()) {
      Refuse("experiment", "must be the name of an experiment file");
    }
    s.experiment = v.get<std::string>();
  }
  if (doc.contains("size")) {
    const Json& v = doc["size"];
    std::string text = v.is_string() ? v.get<std::string>() : std::string();
    size_t x = text.find('x');
    long long w = x == std::string::npos ? -1 : Digits(std::string_view(text).substr(0, x), 9);
    long long h = x == std::string::npos ? -1 : Digits(std::string_view(text).substr(x + 1), 9);
    if (w < 1 || w > lab::kMaxEdge || h < 1 || h > lab::kMaxEdge) {
      Refuse("size", "must be \"WxH\" with W and H from 1 to " + std::to_string(lab::kMaxEdge) +
                         ", not " + v.dump());
    }
    s.width = static_cast<int>(w);
    s.height = static_cast<int>(h);
  }
  if (doc.contains("zoom")) {
    if (!doc["zoom"].is_boolean()) Refuse("zoom", "must be true or false");
    s.zoom = doc["zoom"].get<bool>();
  }
  if (doc.contains("ticks")) s.ticks = WholeNumber(doc["ticks"], "ticks", 0, 1'000'000'000'000LL);
  // Before the seeds, wherever it stands: their range is the source's.
  if (doc.contains("rng")) {
    const Json& v = doc["rng"];
    auto kind = v.is_string() ? RandomKindNamed(v.get<std::string>()) : std::nullopt;
    if (!kind) Refuse("rng", "takes classic or philox, not " + v.dump());
    s.rng = *kind;
  }
  if (!doc.contains("seeds")) Refuse("seeds", "missing: a sweep needs its seeds");
  s.seeds = Seeds(doc["seeds"], s.rng);
  if (doc.contains("set")) {
    const Json& v = doc["set"];
    if (!v.is_object()) Refuse("set", "must be an object of settings and values");
    for (const auto& item : v.items()) {
      std::string where = "set." + item.key();
      CheckSettingKey(item.key(), where);
      s.set.emplace_back(item.key(), NumberText(item.value(), where));
    }
  }
  long long runs = static_cast<long long>(s.seeds.size());
  if (doc.contains("vary")) {
    const Json& v = doc["vary"];
    if (!v.is_object()) Refuse("vary", "must be an object of settings and their values");
    for (const auto& item : v.items()) {
      std::string where = "vary." + item.key();
      CheckSettingKey(item.key(), where);
      VaryKey key{item.key(), VaryValues(item.value(), where)};
      runs *= static_cast<long long>(key.values.size());
      if (runs > kMaxSweepRuns) {
        Refuse(where, "the sweep would hold more than " + std::to_string(kMaxSweepRuns) + " runs");
      }
      s.vary.push_back(std::move(key));
    }
  }
  return s;
}

}  // namespace

std::string RealValueText(double x) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, x);
  return ec == std::errc() ? std::string(buf, end) : std::string("nan");
}

SweepFileResult ParseSweepFile(std::string_view text) {
  SweepFileResult result;
  DuplicateKeys duplicates;
  Json doc;
  try {
    doc = Json::parse(text.begin(), text.end(), std::ref(duplicates));
  } catch (const Json::exception& e) {  // a syntax error, or a number beyond a double
    std::string what = e.what();
    auto cut = what.find("] ");
    result.error = "not JSON: " + (cut == std::string::npos ? what : what.substr(cut + 2));
    return result;
  }
  if (!duplicates.First().empty()) {
    result.error = "key '" + duplicates.First() + "': given more than once";
    return result;
  }
  try {
    result.sweep = Read(doc);
  } catch (const Refusal& r) {
    result.error = r.key.empty() ? r.problem : "key '" + r.key + "': " + r.problem;
  }
  return result;
}

}  // namespace tivra::lab
