#pragma once
// tivra-run --sweep and --merge: many single runs, each a child process of
// this program with its own random source, their statistics gathered into one
// CSV file in run order whatever the number of jobs. A sweep keeps a journal
// beside its output so that --resume carries on after a kill; a sweep may be
// cut into shards for other machines and their outputs merged back into the
// file the whole sweep makes.
//
// A sharded sweep's output opens with the line "#shard I/N <SHA-256>", so that
// a merge can tell which runs it must hold and that it is of the same sweep
// file; the merged file and an unsharded sweep's output have no such line.
//
// Exit codes as for a single run: 0, 1 for a file that cannot be read or
// written (or runs missing from a merge), 2 for a usage error, a bad sweep
// file among them.

#include "cli/sweep_options.h"

namespace tivra::cli {

int RunSweep(const SweepOptions& options);
int RunMerge(const SweepOptions& options);

}  // namespace tivra::cli
