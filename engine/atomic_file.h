#pragma once
// The one way the program writes a file: saves, pictures, states, rows.
//
// A regular target, or one that does not exist yet, is never written in
// place. The bytes go to a temporary file in the target's folder; every write
// and the close are checked, the file is flushed to disk and only then renamed
// over the target, and the folder is flushed so the rename itself lasts. A
// failure at any step removes the temporary file and leaves an existing
// target byte for byte as it was; a process killed at any moment leaves the
// old file or the new one, never a fragment (at worst a stray temporary file
// beside it). An existing target keeps its permission bits; a new file gets
// 0666 less the umask. A symbolic link to a regular file is followed, so the
// file it names is replaced and the link stays; a link that leads nowhere
// makes the file it names. The temporary name fits NAME_MAX whatever the
// target's length.
//
// A target that exists and is not a regular file (a terminal, /dev/null, a
// FIFO) is written directly, every write and the close checked: nothing is
// ever renamed over a device. So are the names of the process's own streams
// (/dev/stdout, /dev/fd/N), appended to even where the shell redirected them
// to a regular file; a closed one is refused (EBADF). A FIFO that has no
// reader within kFifoReaderWait is refused with ENXIO ("no reader"). Nothing is made in
// /dev itself (EPERM), so no device is ever replaced there.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tivra {

inline constexpr std::chrono::milliseconds kFifoReaderWait{5000};

// The steps of a write, in order, as failures are reported and as the tests'
// fault seam names them.
enum class FileStep { None, Create, Write, Sync, Close, Rename };

struct FileWriteError {
  FileStep step = FileStep::None;
  int error = 0;  // the errno of the failed call

  // The text the user sees under the caption "Disk Problems!":
  // "File Creation failure!" when the file cannot be made or put in place,
  // otherwise what went wrong with the write or the close.
  std::string Message() const;
};

// One file being written. Open, Write any number of times, then Commit; a
// file that is destroyed or Abandoned before Commit leaves no trace (the
// temporary file is removed, the target untouched).
class AtomicFile {
 public:
  AtomicFile() = default;
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Creates the temporary file beside `path`, or opens a non-regular target.
  bool Open(const std::string& path);
  // Appends bytes (buffered). False once any step has failed.
  bool Write(std::string_view bytes);
  // Flushes, syncs, closes and renames the file into place.
  bool Commit();
  void Abandon();

  // The first failure, if any.
  const std::optional<FileWriteError>& Error() const { return error_; }

 private:
  bool Fail(FileStep step, int error);
  bool OpenFifo(const std::string& path);
  bool Flush();

  int fd_ = -1;
  bool direct_ = false;  // a non-regular target, written in place
  std::string target_;   // the file that Commit replaces
  std::string temp_;     // the temporary file, while it exists
  int slot_ = -1;        // its entry among those RemoveTemporaryFiles removes
  std::string buffer_;
  size_t written_ = 0;  // bytes handed to the system so far
  std::optional<FileWriteError> error_;
};

// Removes the temporary file of every writer of the process that has neither
// committed nor abandoned it. Async-signal-safe: for a handler of a signal
// that ends the process, so that a stopped run leaves no hidden file.
void RemoveTemporaryFiles();
// A temporary file of another writer (a movie's) for RemoveTemporaryFiles
// to remove, until released; the returned slot is -1 when none is free.
int RegisterTemporaryFile(const std::string& path);
void ReleaseTemporaryFile(int slot);

// Writes `bytes` as the whole content of `path`. Returns the failure, if any.
std::optional<FileWriteError> WriteWholeFile(const std::string& path, std::string_view bytes);

// Test seam: when `step` is not None, the next writer that reaches `step`
// fails there with `error` as if the system had refused; for Write, after
// `bytes_before` bytes of the file went through, as on a disk that fills up.
// The fault is then cleared.
struct FileFault {
  FileStep step = FileStep::None;
  int error = 0;
  size_t bytes_before = 0;
};

}  // namespace tivra
