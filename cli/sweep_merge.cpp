#include <charconv>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/output_file.h"
#include "cli/same_file.h"
#include "cli/sweep.h"
#include "cli/sweep_io.h"
#include "cli/sweep_journal.h"

namespace tivra::cli {

int RunMerge(const SweepOptions& options) {
  LoadedSweep sweep = LoadSweep(options.sweep);
  if (sweep.code != 0) return sweep.code;
  if (SameFile(options.sweep, options.out)) {
    return SweepFail(kSweepUsageError, "--merge: OUT.csv names the same file as FILE.json",
                     options.sweep);
  }
  const std::string& experiment = sweep.plan->Sweep().experiment;
  if (SameFile(experiment, options.out)) {
    return SweepFail(kSweepUsageError,
                     "--merge: OUT.csv names the same file as the sweep's experiment", experiment);
  }
  for (const std::string& part : options.parts) {
    if (SameFile(part, options.out)) {
      return SweepFail(kSweepUsageError, "--merge: OUT.csv names the same file as a part", part);
    }
  }
  const lab::SweepPlan& plan = *sweep.plan;
  const long long total = plan.Runs();
  const std::string header = plan.Header();
  // Each run's lines, in the part that holds the run (`owner`).
  std::vector<JournalSpan> lines(static_cast<size_t>(total));
  std::vector<int> owner(static_cast<size_t>(total), -1);
  std::vector<std::unique_ptr<MappedFile>> files;

  for (size_t p = 0; p < options.parts.size(); ++p) {
    const std::string& part = options.parts[p];
    std::string why;
    files.push_back(std::make_unique<MappedFile>());
    if (!files.back()->Open(part, why)) return SweepFail(kSweepFileError, part, why);
    const std::string_view bytes = files.back()->Bytes();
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
    char sha[65] = {};
    std::string first = next_line(line) ? std::string(line) : std::string();
    if (std::sscanf(first.c_str(), "#shard %d/%d %64s", &shard, &shards, sha) != 3 || shards < 1 ||
        shard < 0 || shard >= shards || first != ShardLine(shard, shards, sha)) {
      return SweepFail(kSweepFileError, part,
                       "not the output of a sharded sweep (it has no '#shard I/N' first line)");
    }
    if (sha != sweep.sha) return SweepFail(kSweepFileError, part, "a shard of another sweep file");
    if (!next_line(line) || line != header) {
      return SweepFail(kSweepFileError, part, "its CSV header differs from this sweep's");
    }
    for (long long r = shard; r < total; r += shards) {
      int& o = owner[static_cast<size_t>(r)];
      if (o >= 0) {
        return SweepFail(kSweepFileError, part,
                         "holds run " + std::to_string(r) + ", which " +
                             options.parts[static_cast<size_t>(o)] + " holds too");
      }
      o = static_cast<int>(p);
    }
    for (long long number = 3; next_line(line); ++number) {
      long long run = -1;
      auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), run);
      if (ec != std::errc() || end == line.data() + line.size() || *end != ',' || run < 0 ||
          run >= total || run % shards != shard) {
        return SweepFail(
            kSweepFileError, part + ": line " + std::to_string(number),
            "not a line of a run of shard " + std::to_string(shard) + "/" + std::to_string(shards));
      }
      JournalSpan& span = lines[static_cast<size_t>(run)];
      auto at = static_cast<size_t>(line.data() - bytes.data());
      if (span.size == 0) span.offset = at;
      if (span.offset + span.size != at) {
        return SweepFail(kSweepFileError, part + ": line " + std::to_string(number),
                         "the lines of run " + std::to_string(run) + " are not together");
      }
      span.size += line.size() + 1;
    }
    if (!rest.empty()) return SweepFail(kSweepFileError, part, "its last line is cut off");
  }

  std::vector<long long> missing;
  for (long long r = 0; r < total; ++r) {
    if (owner[static_cast<size_t>(r)] < 0) missing.push_back(r);
  }
  if (!missing.empty()) {
    std::string list;
    for (size_t i = 0; i < missing.size() && i < 20; ++i) {
      list += (i ? ", " : "") + std::to_string(missing[i]);
    }
    if (missing.size() > 20) list += ", ...";
    return SweepFail(kSweepFileError, "--merge",
                     std::to_string(missing.size()) + " of " + std::to_string(total) +
                         " runs are in none of the parts: " + list);
  }
  AtomicFile out;
  bool ok = out.Open(options.out) && out.Write(header + "\n");
  for (size_t r = 0; ok && r < lines.size(); ++r) {
    ok = out.Write(
        files[static_cast<size_t>(owner[r])]->Bytes().substr(lines[r].offset, lines[r].size));
  }
  ok = ok && out.Commit();
  if (!ok) return SweepFail(kSweepFileError, options.out, WriteFailureText(*out.Error()));
  return 0;
}

}  // namespace tivra::cli
