#include "cli/sweep_options.h"

#include <sched.h>

#include <charconv>
#include <optional>
#include <string_view>

namespace tivra::cli {

const char* const kSweepUsage =
    "usage: tivra-run --sweep FILE.json --out FILE.csv [--jobs N] [--shard I/N] [--resume]\n"
    "                 [--isolate]\n"
    "       tivra-run --merge FILE.json OUT.csv PART.csv...\n"
    "  --sweep FILE.json      run every run of the sweep file, each a single run with --stats, "
    "and\n"
    "                         write their statistics to --out as one CSV file in run order\n"
    "  --jobs N               runs at once (default: the processors this process may use)\n"
    "  --shard I/N            only the runs whose number leaves I when divided by N\n"
    "  --resume               keep the finished runs of the journal FILE.csv.part, run the rest\n"
    "  --isolate              each run in a process of its own (a run that crashes cannot take\n"
    "                         the sweep with it); the same file as the runs in this process\n"
    "  --merge                join the outputs of the shards of a sweep into the file the whole\n"
    "                         sweep makes\n";

namespace {

constexpr std::string_view kSweepOnly[] = {"--sweep",  "--out",   "--shard",
                                           "--resume", "--merge", "--isolate"};

// "--name" of "--name" or "--name=value".
std::string_view OptionName(std::string_view arg) { return arg.substr(0, arg.find('=')); }

std::optional<long long> Whole(std::string_view text, long long lo, long long hi) {
  long long v = 0;
  if (text.empty() || text.size() > 18 || text.front() < '0' || text.front() > '9') {
    return std::nullopt;
  }
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v < lo || v > hi) {
    return std::nullopt;
  }
  return v;
}

SweepParseResult ParseMerge(const std::vector<std::string>& args) {
  SweepParseResult r;
  r.options.merge = true;
  if (args.empty() || args.front() != "--merge") {
    r.error = "--merge comes first: --merge FILE.json OUT.csv PART.csv...";
    return r;
  }
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i].starts_with("--")) {
      r.error = "no other option applies with --merge, not " + std::string(OptionName(args[i]));
      return r;
    }
    if (args[i].empty()) {
      r.error = "--merge: an empty file name";
      return r;
    }
  }
  if (args.size() < 4) {
    r.error = "--merge needs FILE.json OUT.csv and at least one PART.csv";
    return r;
  }
  r.options.sweep = args[1];
  r.options.out = args[2];
  r.options.parts.assign(args.begin() + 3, args.end());
  return r;
}

}  // namespace

bool IsSweepCommand(const std::vector<std::string>& args) {
  for (const std::string& a : args) {
    for (std::string_view name : kSweepOnly) {
      if (OptionName(a) == name) return true;
    }
  }
  return false;
}

SweepParseResult ParseSweepOptions(const std::vector<std::string>& args) {
  for (const std::string& a : args) {
    if (OptionName(a) == "--merge") return ParseMerge(args);
  }
  SweepParseResult r;
  SweepOptions& o = r.options;
  std::vector<std::string_view> seen;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    std::string_view name = OptionName(arg);
    if (!arg.starts_with("--")) {
      r.error = "unexpected argument '" + std::string(arg) + "'";
      return r;
    }
    for (std::string_view s : seen) {
      if (s == name) {
        r.error = "option " + std::string(name) + " given more than once";
        return r;
      }
    }
    seen.push_back(name);
    if (name == "--resume" || name == "--isolate") {
      if (name.size() != arg.size()) {
        r.error = std::string(name) + " takes no value";
        return r;
      }
      (name == "--resume" ? o.resume : o.isolate) = true;
      continue;
    }
    if (name != "--sweep" && name != "--out" && name != "--jobs" && name != "--shard") {
      r.error = "no other option applies with --sweep, not " + std::string(name);
      return r;
    }
    std::string value;
    if (name.size() != arg.size()) {
      value = std::string(arg.substr(name.size() + 1));
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      r.error = std::string(name) + " needs a value";
      return r;
    }
    if (name == "--sweep" || name == "--out") {
      if (value.empty()) {
        r.error = std::string(name) + " needs a file name";
        return r;
      }
      (name == "--sweep" ? o.sweep : o.out) = value;
    } else if (name == "--jobs") {
      auto v = Whole(value, 1, kMaxSweepJobs);
      if (!v) {
        r.error = "--jobs takes a whole number from 1 to " + std::to_string(kMaxSweepJobs) +
                  ", not '" + value + "'";
        return r;
      }
      o.jobs = static_cast<int>(*v);
    } else {
      size_t slash = value.find('/');
      auto n = slash == std::string::npos
                   ? std::nullopt
                   : Whole(std::string_view(value).substr(slash + 1), 1, 1'000'000);
      auto shard = n ? Whole(std::string_view(value).substr(0, slash), 0, *n - 1) : std::nullopt;
      if (!shard) {
        r.error = "--shard takes I/N with 0 <= I < N, not '" + value + "'";
        return r;
      }
      o.shard = static_cast<int>(*shard);
      o.shards = static_cast<int>(*n);
      o.sharded = true;
    }
  }
  if (o.sweep.empty()) {
    r.error = "--out, --shard, --resume and --isolate need --sweep FILE.json";
    return r;
  }
  if (o.out.empty()) {
    r.error = "--sweep needs --out FILE.csv";
    return r;
  }
  return r;
}

}  // namespace tivra::cli
