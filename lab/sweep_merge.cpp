#include "lab/sweep_merge.h"

#include <charconv>
#include <cstdio>

#include "lab/sha256.h"

namespace tivra::lab {
namespace {

bool IsSha(std::string_view text) {
  if (text.size() != 64) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace

std::string ShardLine(int shard, int shards, const std::string& sha, const std::string& inputs) {
  return "#shard " + std::to_string(shard) + "/" + std::to_string(shards) + " " + sha + " " +
         inputs;
}

std::string InputsDigest(std::string_view experiment) { return Sha256Hex(experiment); }

std::string RunSha(long long run, std::string_view lines) {
  return Sha256Hex(std::to_string(run) + "\n" + std::string(lines));
}

std::optional<long long> MarkedRun(std::string_view line, std::string_view& rest) {
  constexpr std::string_view kHead = "#run ";
  if (!line.starts_with(kHead)) return std::nullopt;
  line.remove_prefix(kHead.size());
  long long run = -1;
  auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), run);
  if (ec != std::errc() || end == line.data() || run < 0) return std::nullopt;
  rest = line.substr(static_cast<size_t>(end - line.data()));
  return run;
}

std::string RunMark(long long run, std::string_view lines) {
  return "#run " + std::to_string(run) + " " + RunSha(run, lines);
}

RunMarkRead ReadRunMark(std::string_view line) {
  std::string_view rest;
  auto run = MarkedRun(line, rest);
  if (!run || !rest.starts_with(' ') || !IsSha(rest.substr(1))) return {};
  return {*run, rest.substr(1)};
}

std::optional<MergeFailure> MergeParts(const SweepPlan& plan, const std::string& sha,
                                       const std::string& inputs,
                                       const std::vector<std::string_view>& parts,
                                       const std::vector<std::string>& names,
                                       std::vector<RunSpan>& spans) {
  const long long total = plan.Runs();
  const std::string header = plan.Header();
  spans.assign(static_cast<size_t>(total), RunSpan{});

  for (size_t p = 0; p < parts.size(); ++p) {
    const std::string& part = names[p];
    const std::string_view bytes = parts[p];
    std::string_view rest = bytes;
    auto next_line = [&rest](std::string_view& line) {
      size_t eol = rest.find('\n');
      if (eol == std::string_view::npos) return false;
      line = rest.substr(0, eol);
      rest.remove_prefix(eol + 1);
      return true;
    };
    std::string_view line;
    int shard = 0, shards = 0;
    char part_sha[65] = {}, part_inputs[65] = {};
    std::string first = next_line(line) ? std::string(line) : std::string();
    const int fields = std::sscanf(first.c_str(), "#shard %d/%d %64s %64s", &shard, &shards,
                                   part_sha, part_inputs);
    if (fields == 3 && shards >= 1 && shard >= 0 && shard < shards &&
        first ==
            "#shard " + std::to_string(shard) + "/" + std::to_string(shards) + " " + part_sha) {
      return MergeFailure{part,
                          "a part without checksums, from an older tivra-run; it cannot be "
                          "trusted: run its shard again"};
    }
    if (fields != 4 || shards < 1 || shard < 0 || shard >= shards ||
        first != ShardLine(shard, shards, part_sha, part_inputs)) {
      return MergeFailure{part,
                          "not the output of a sharded sweep (it has no '#shard I/N' first line)"};
    }
    if (part_sha != sha) return MergeFailure{part, "a shard of another sweep file"};
    if (part_inputs != inputs) {
      return MergeFailure{part, "a shard of other inputs (the experiment file has changed)"};
    }
    if (!next_line(line) || line != header) {
      return MergeFailure{part, "its CSV header differs from this sweep's"};
    }
    for (long long r = shard; r < total; r += shards) {
      const int o = spans[static_cast<size_t>(r)].part;
      if (o >= 0) {
        return MergeFailure{part, "holds run " + std::to_string(r) + ", which " +
                                      names[static_cast<size_t>(o)] + " holds too"};
      }
      spans[static_cast<size_t>(r)].part = static_cast<int>(p);
    }
    // Each run: its lines, then its mark with their checksum, in run order.
    long long expected = shard;  // the next run to be marked
    long long block_run = -1;    // the run of the lines since the last mark
    size_t block_start = static_cast<size_t>(rest.data() - bytes.data());
    for (long long number = 3; next_line(line); ++number) {
      const auto at = static_cast<size_t>(line.data() - bytes.data());
      const std::string where = part + ": line " + std::to_string(number);
      if (line.starts_with("#run ")) {
        const RunMarkRead mark = ReadRunMark(line);
        if (mark.run < 0) return MergeFailure{where, "not a run's mark"};
        if (mark.run != expected || (block_run >= 0 && block_run != mark.run)) {
          return MergeFailure{where, "the mark of run " + std::to_string(mark.run) + " where run " +
                                         std::to_string(expected) + " ends: runs moved or lost"};
        }
        const std::string_view lines = bytes.substr(block_start, at - block_start);
        if (RunSha(mark.run, lines) != mark.sha) {
          return MergeFailure{where, "the lines of run " + std::to_string(mark.run) +
                                         " do not match its checksum: they were edited or moved"};
        }
        RunSpan& span = spans[static_cast<size_t>(mark.run)];
        span.offset = block_start;
        span.size = lines.size();
        expected += shards;
        block_run = -1;
        block_start = at + line.size() + 1;
        continue;
      }
      long long run = -1;
      auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), run);
      if (ec != std::errc() || end == line.data() + line.size() || *end != ',' || run < 0 ||
          run >= total || run % shards != shard) {
        return MergeFailure{where, "not a line of a run of shard " + std::to_string(shard) + "/" +
                                       std::to_string(shards)};
      }
      if (block_run >= 0 && run != block_run) {
        return MergeFailure{where, "the lines of run " + std::to_string(run) +
                                       " follow those of run " + std::to_string(block_run) +
                                       " before its mark"};
      }
      block_run = run;
    }
    if (!rest.empty()) return MergeFailure{part, "its last line is cut off"};
    if (expected < total) {
      return MergeFailure{part, "run " + std::to_string(expected) +
                                    " has no mark: the part is cut off or incomplete"};
    }
  }

  std::vector<long long> missing;
  for (long long r = 0; r < total; ++r) {
    if (spans[static_cast<size_t>(r)].part < 0) missing.push_back(r);
  }
  if (!missing.empty()) {
    std::string list;
    for (size_t i = 0; i < missing.size() && i < 20; ++i) {
      list += (i ? ", " : "") + std::to_string(missing[i]);
    }
    if (missing.size() > 20) list += ", ...";
    return MergeFailure{"--merge", std::to_string(missing.size()) + " of " + std::to_string(total) +
                                       " runs are in none of the parts: " + list};
  }
  return std::nullopt;
}

}  // namespace tivra::lab
