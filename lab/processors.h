#pragma once
// How many processors this process may run on: the default of every --jobs.

namespace tivra::lab {

// At least 1.
int UsableProcessors();

// The threads or runs at once for --jobs `jobs` (0: UsableProcessors()): at
// most four times the usable processors, as more only take turns on them
// (and spin while they wait). The output is the same for any number.
int ClampedJobs(int jobs);

}  // namespace tivra::lab
