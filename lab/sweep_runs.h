#pragma once
// The runs of a sweep plan made in this process: each run a lab of its own,
// made from exactly its single run's command line, several at once on
// threads of their own. Labs share nothing that changes, so a run gives the
// statistics it gives alone, whatever runs beside it.

#include <functional>
#include <string>
#include <vector>

#include "lab/single_run.h"
#include "lab/sweep_plan.h"

namespace tivra::lab {

// Runs the plan's runs `runs` on `threads` threads, each with `jobs_each`
// tick threads. `done` is called on the calling thread with each finished
// run, in the order they finish; when it returns false the runs still going
// end at their next batch of ticks and no more start. `should_stop` is asked
// every few milliseconds on the calling thread, to the same effect.
void RunPlanRuns(const SweepPlan& plan, const std::vector<long long>& runs, int threads,
                 int jobs_each, const std::function<bool(long long run, StatsRun& result)>& done,
                 const std::function<bool()>& should_stop);

// The single run `run` of the plan, with `jobs` tick threads; refused
// arguments give the runner's message and usage, as a child would.
StatsRun RunPlanRun(const SweepPlan& plan, long long run, int jobs,
                    const std::atomic<bool>* stop = nullptr);

// The CSV lines of a finished run: each of its statistics lines after the
// plan's prefix for it. False when the statistics do not start with their
// header.
bool PlanRunLines(const SweepPlan& plan, long long run, std::string_view stats, std::string& lines);

struct PlanResult {
  int code = 0;       // 0, or the first failed run's exit code
  std::string csv;    // the sweep's whole CSV file, as tivra-run --sweep writes it
  std::string error;  // for a failure: which run, and what it wrote
  std::string brief;  // for a failure: which run, and the first line of what it wrote
};

// Every run of the plan on `threads` threads, into the sweep's CSV.
PlanResult RunPlanHere(const SweepPlan& plan, int threads);

// The runs of shard `shard` of `shards` (those whose number leaves `shard`
// when divided by `shards`) on `threads` threads, into the output
// tivra-run --sweep --shard writes: ShardLine(shard, shards, sha, inputs),
// the header, the runs' lines in run order, each run's ended by its RunMark.
// `sha` is the SHA-256 of the sweep file's bytes, `inputs` the InputsDigest
// of its experiment's.
PlanResult RunShardHere(const SweepPlan& plan, int shard, int shards, const std::string& sha,
                        const std::string& inputs, int threads);

}  // namespace tivra::lab
