#pragma once
// The shards of a sweep and their merge. A shard's output is
//
//   #shard I/N <SHA-256 of the sweep file> <SHA-256 of the files the runs read>
//   <the CSV header>
//   <the lines of a run>               runs in run order
//   #run R <SHA-256 of "R\n" and the run's lines>
//   ...
//
// and the merge checks that a set of them holds every run of the plan
// exactly once, of the same sweep file and inputs, none cut, edited or
// moved, so that their lines join into the bytes of the sweep run whole.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lab/sweep_plan.h"

namespace tivra::lab {

// "#shard I/N <SHA-256 of the sweep file> <of its inputs>": the first line
// of a shard's output. `inputs`: InputsDigest of the experiment's bytes.
std::string ShardLine(int shard, int shards, const std::string& sha, const std::string& inputs);

// The digest of what the runs read (the experiment file's bytes, empty for
// none), so that a part or a journal of other inputs is refused.
std::string InputsDigest(std::string_view experiment);

// The checksum of a run's lines, its number in it too, so that the checksum
// of one run (or of no lines) does not vouch for another.
std::string RunSha(long long run, std::string_view lines);

// "R" of "#run R<tail>", with what follows it in `rest`.
std::optional<long long> MarkedRun(std::string_view line, std::string_view& rest);

// "#run R <RunSha>": what ends each run in a shard's output.
std::string RunMark(long long run, std::string_view lines);
// The run and digest of a mark line, or run -1.
struct RunMarkRead {
  long long run = -1;
  std::string_view sha;
};
RunMarkRead ReadRunMark(std::string_view line);

// Where a run's lines are: in part `part`, `size` bytes from `offset`.
struct RunSpan {
  int part = -1;
  size_t offset = 0;
  size_t size = 0;
};

struct MergeFailure {
  std::string what;  // the part (and line) at fault, or "--merge"
  std::string why;
};

// Checks the shard outputs `parts` (named `names` in messages) against the
// plan of the sweep file whose SHA-256 is `sha`, its inputs' `inputs`; fills
// `spans`, one per run (its lines, without their mark).
// The merged file is the plan's header and a line break, then every run's
// span in run order.
std::optional<MergeFailure> MergeParts(const SweepPlan& plan, const std::string& sha,
                                       const std::string& inputs,
                                       const std::vector<std::string_view>& parts,
                                       const std::vector<std::string>& names,
                                       std::vector<RunSpan>& spans);

}  // namespace tivra::lab
