#pragma once
// What the sweep and the merge share: reading the sweep file and other
// inputs, the shard line, and failures reported on standard error.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "lab/sweep_merge.h"
#include "lab/sweep_plan.h"

namespace tivra::cli {

inline constexpr int kSweepFileError = 1;
inline constexpr int kSweepUsageError = 2;

// Writes "tivra-run: WHAT: WHY" to standard error and returns `code`.
int SweepFail(int code, const std::string& what, const std::string& why);

// The whole of a regular file; a FIFO or a device is refused, not waited on,
// and so is a file of more than `most` bytes (setting `too_large`).
bool ReadRegularFile(const std::string& path, std::string& bytes, std::string& why,
                     size_t most = SIZE_MAX, bool* too_large = nullptr);

// A regular file mapped read-only, so that a sweep's lines are written out
// from the page cache instead of being held in memory.
class MappedFile {
 public:
  MappedFile() = default;
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  // A regular file by name; a FIFO or a device is refused, not waited on.
  bool Open(const std::string& path, std::string& why);
  // The first `size` bytes of an open file.
  bool Map(int fd, size_t size, std::string& why);
  std::string_view Bytes() const { return {static_cast<const char*>(data_), size_}; }

 private:
  void* data_ = nullptr;
  size_t size_ = 0;
};

// Every byte, through short writes and signals.
bool WriteAll(int fd, std::string_view bytes);

struct LoadedSweep {
  std::optional<lab::SweepPlan> plan;
  std::string sha;     // SHA-256 of the file's bytes
  std::string inputs;  // SHA-256 of the files its runs read: the experiment's bytes
  int code = 0;        // non-zero: the failure, already reported
};

LoadedSweep LoadSweep(const std::string& path);

using lab::RunMark;    // "#run R <SHA-256>", lab/sweep_merge.h
using lab::ShardLine;  // "#shard I/N <SHA-256> <SHA-256>", lab/sweep_merge.h

// lab::ClampedJobs, with a warning when --jobs was more than it allows.
int JobsWithWarning(int jobs);

}  // namespace tivra::cli
