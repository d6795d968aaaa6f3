// Feeds arbitrary bytes to the sweep file reader, the plan made of a good
// file, and the journal reader.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cli/sweep_journal.h"
#include "lab/sweep_file.h"
#include "lab/sweep_merge.h"
#include "lab/sweep_plan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  tivra::lab::SweepFileResult read = tivra::lab::ParseSweepFile(text);
  if (read.error.empty()) {
    tivra::lab::SweepPlan plan(read.sweep);
    plan.Header();
    for (long long run = 0; run < plan.Runs() && run < 64; ++run) {
      plan.Arguments(run, "stats.csv");
      plan.LinePrefix(run);
    }
  }
  tivra::cli::ReadJournal(text, std::string(64, 'a'), std::string(64, 'b'), "run,seed,tick");
  tivra::lab::ReadRunMark(text);
  return 0;
}
