#include "lab/sweep_merge.h"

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
  const std::string header = plan.Header();
  std::vector<std::unique_ptr<MappedFile>> files;
  std::vector<std::string_view> parts;
  for (const std::string& part : options.parts) {
    std::string why;
    files.push_back(std::make_unique<MappedFile>());
    if (!files.back()->Open(part, why)) return SweepFail(kSweepFileError, part, why);
    parts.push_back(files.back()->Bytes());
  }
  std::vector<lab::RunSpan> lines;
  if (auto failure = lab::MergeParts(plan, sweep.sha, sweep.inputs, parts, options.parts, lines)) {
    return SweepFail(kSweepFileError, failure->what, failure->why);
  }
  AtomicFile out;
  bool ok = out.Open(options.out) && out.Write(header + "\n");
  for (size_t r = 0; ok && r < lines.size(); ++r) {
    ok =
        out.Write(parts[static_cast<size_t>(lines[r].part)].substr(lines[r].offset, lines[r].size));
  }
  ok = ok && out.Commit();
  if (!ok) return SweepFail(kSweepFileError, options.out, WriteFailureText(*out.Error()));
  return 0;
}

}  // namespace tivra::cli
