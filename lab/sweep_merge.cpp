#include "lab/sweep_merge.h"

#include <charconv>
#include <cstdio>

namespace tivra::lab {

std::string ShardLine(int shard, int shards, const std::string& sha) {
  return "#shard " + std::to_string(shard) + "/" + std::to_string(shards) + " " + sha;
}

std::optional<MergeFailure> MergeParts(const SweepPlan& plan, const std::string& sha,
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
    char part_sha[65] = {};
    std::string first = next_line(line) ? std::string(line) : std::string();
    if (std::sscanf(first.c_str(), "#shard %d/%d %64s", &shard, &shards, part_sha) != 3 ||
        shards < 1 || shard < 0 || shard >= shards || first != ShardLine(shard, shards, part_sha)) {
      return MergeFailure{part,
                          "not the output of a sharded sweep (it has no '#shard I/N' first line)"};
    }
    if (part_sha != sha) return MergeFailure{part, "a shard of another sweep file"};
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
    for (long long number = 3; next_line(line); ++number) {
      long long run = -1;
      auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), run);
      if (ec != std::errc() || end == line.data() + line.size() || *end != ',' || run < 0 ||
          run >= total || run % shards != shard) {
        return MergeFailure{
            part + ": line " + std::to_string(number),
            "not a line of a run of shard " + std::to_string(shard) + "/" + std::to_string(shards)};
      }
      RunSpan& span = spans[static_cast<size_t>(run)];
      auto at = static_cast<size_t>(line.data() - bytes.data());
      if (span.size == 0) span.offset = at;
      if (span.offset + span.size != at) {
        return MergeFailure{part + ": line " + std::to_string(number),
                            "the lines of run " + std::to_string(run) + " are not together"};
      }
      span.size += line.size() + 1;
    }
    if (!rest.empty()) return MergeFailure{part, "its last line is cut off"};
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
