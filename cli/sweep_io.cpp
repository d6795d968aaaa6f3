#include "cli/sweep_io.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "lab/processors.h"
#include "lab/sha256.h"

namespace tivra::cli {

int SweepFail(int code, const std::string& what, const std::string& why) {
  std::fprintf(stderr, "tivra-run: %s: %s\n", what.c_str(), why.c_str());
  return code;
}

bool ReadRegularFile(const std::string& path, std::string& bytes, std::string& why, size_t most,
                     bool* too_large) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) {
    why = std::string("cannot be read: ") + std::strerror(errno);
    if (fd >= 0) close(fd);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    why = "cannot be read: not a regular file";
    return false;
  }
  if (static_cast<uintmax_t>(st.st_size) > most) {
    close(fd);
    why = "more than " + std::to_string(most) + " bytes (" + std::to_string(st.st_size) + ")";
    if (too_large != nullptr) *too_large = true;
    return false;
  }
  bytes.clear();
  char buf[1 << 16];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      why = std::string("cannot be read: ") + std::strerror(errno);
      close(fd);
      return false;
    }
    if (n == 0) break;
    bytes.append(buf, static_cast<size_t>(n));
    if (bytes.size() > most) {  // grown since fstat
      close(fd);
      why = "more than " + std::to_string(most) + " bytes";
      if (too_large != nullptr) *too_large = true;
      return false;
    }
  }
  close(fd);
  return true;
}

MappedFile::~MappedFile() {
  if (data_ != nullptr) munmap(data_, size_);
}

bool MappedFile::Map(int fd, size_t size, std::string& why) {
  if (size == 0) return true;
  void* data = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  if (data == MAP_FAILED) {
    why = std::string("cannot be read: ") + std::strerror(errno);
    return false;
  }
  data_ = data;
  size_ = size;
  return true;
}

bool MappedFile::Open(const std::string& path, std::string& why) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) {
    why = std::string("cannot be read: ") + std::strerror(errno);
    if (fd >= 0) close(fd);
    return false;
  }
  bool ok = S_ISREG(st.st_mode);
  if (!ok) why = "cannot be read: not a regular file";
  ok = ok && Map(fd, static_cast<size_t>(st.st_size), why);
  close(fd);
  return ok;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

LoadedSweep LoadSweep(const std::string& path) {
  LoadedSweep l;
  std::string bytes, why;
  bool too_large = false;
  if (!ReadRegularFile(path, bytes, why, lab::kMaxSweepFileBytes, &too_large)) {
    l.code = SweepFail(too_large ? kSweepUsageError : kSweepFileError, path,
                       too_large ? "a sweep file of " + why : why);
    return l;
  }
  lab::SweepFileResult parsed = lab::ParseSweepFile(bytes);
  if (!parsed.error.empty()) {
    l.code = SweepFail(kSweepUsageError, path, parsed.error);
    return l;
  }
  // What the runs read, so that a journal or a part of other inputs is
  // refused; an experiment that cannot be read fails every run anyway.
  std::string experiment;
  if (!parsed.sweep.experiment.empty()) {
    ReadRegularFile(parsed.sweep.experiment, experiment, why);
  }
  l.inputs = lab::InputsDigest(experiment);
  l.plan.emplace(std::move(parsed.sweep));
  l.sha = lab::Sha256Hex(bytes);
  return l;
}

int JobsWithWarning(int jobs) {
  const int clamped = lab::ClampedJobs(jobs);
  if (jobs > clamped) {
    std::fprintf(stderr,
                 "tivra-run: warning: --jobs %d is more than 4 times the %d processors this "
                 "process may use; %d at once\n",
                 jobs, lab::UsableProcessors(), clamped);
  }
  return clamped;
}

}  // namespace tivra::cli
