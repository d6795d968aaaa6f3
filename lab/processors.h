#pragma once
// How many processors this process may run on: the default of every --jobs.

namespace tivra::lab {

// At least 1.
int UsableProcessors();

}  // namespace tivra::lab
