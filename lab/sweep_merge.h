#pragma once
// The shards of a sweep and their merge: which runs a shard's output holds,
// told by its first line, and the check that a set of shard outputs holds
// every run of the plan exactly once, of the same sweep file, so that their
// lines join into the bytes of the sweep run whole.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lab/sweep_plan.h"

namespace tivra::lab {

// "#shard I/N <SHA-256>": the first line of a shard's output.
std::string ShardLine(int shard, int shards, const std::string& sha);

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
// plan of the sweep file whose SHA-256 is `sha`; fills `spans`, one per run.
// The merged file is the plan's header and a line break, then every run's
// span in run order.
std::optional<MergeFailure> MergeParts(const SweepPlan& plan, const std::string& sha,
                                       const std::vector<std::string_view>& parts,
                                       const std::vector<std::string>& names,
                                       std::vector<RunSpan>& spans);

}  // namespace tivra::lab
