#include "lab/processors.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>

namespace tivra::lab {

int UsableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return static_cast<int>(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
}

int ClampedJobs(int jobs) {
  const int usable = UsableProcessors();
  return jobs <= 0 ? usable : std::min(jobs, 4 * usable);
}

}  // namespace tivra::lab
