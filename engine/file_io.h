#pragma once
// Reading a whole file for the loaders and the population's save protocol,
// with the messages the user sees when a file cannot be read or written.
// Writing goes through the atomic writer (engine/atomic_file.h).

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "engine/atomic_file.h"
#include "engine/host.h"

namespace tivra {

// What `filename` is when it exists and is not a regular file ("a folder",
// "a FIFO (named pipe)", "a device", "a socket"); empty for a regular file
// or a name that does not exist. Asked before a file is opened, so that a
// FIFO never blocks the program.
std::string NotARegularFile(const std::string& filename);

// The whole text of a regular file. On failure returns false with the text
// for the user in `problem`: "Can't open file!" (with the reason when the
// name is no regular file), or that the file is too large (above `limit`).
bool ReadWholeFile(const std::string& filename, std::string& text, std::string& problem,
                   size_t limit = 64u << 20);

// The population's save protocol: if the file exists, ask "Do you want to
// overwrite the existing file?"; then write the bytes that `make_bytes`
// builds through the atomic writer. `make_bytes` runs only once the
// temporary file exists, as building a record moves the CAs' rows to the
// start of their rings. A failure shows its message with caption
// "Disk Problems!" ("File Creation failure!" when the file cannot be made)
// and leaves an existing file as it was; a folder is such a failure at once
// (EISDIR), with no question. Returns true when the file was written; a
// failure is also kept in `failure` when given.
bool SaveTextFile(WindowHost* host, const std::string& filename,
                  const std::function<std::string()>& make_bytes,
                  std::optional<FileWriteError>* failure = nullptr);

// A failed write as the user sees it: its message, caption "Disk Problems!",
// an exclamation icon.
void ShowWriteFailure(WindowHost* host, const FileWriteError& error);

// A message box with caption "File Problems!" and an exclamation icon.
void ShowFileProblem(WindowHost* host, const std::string& text);

}  // namespace tivra
