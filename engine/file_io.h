#pragma once
// Reading a whole file for the loaders and the population's save protocol,
// with the messages the user sees when a file cannot be read or written.

#include <cstddef>
#include <functional>
#include <string>

#include "engine/host.h"

namespace tivra {

// The whole text of a file, or false when it cannot be opened or read.
// Files above `limit` bytes are refused too (`too_large` is then set).
bool ReadWholeFile(const std::string& filename, std::string& text, bool& too_large,
                   size_t limit = 64u << 20);

// The population's save protocol: create the file as a new one; if it
// exists, ask "Do you want to overwrite the existing file?"; then write the
// text that `make_text` builds (only once the file is open, as building it
// moves the CAs' rows to the start of their rings). Reports
// "File Creation failure!" / "Disk Problems!" through `host`. Returns true
// when the file was written.
bool SaveTextFile(WindowHost* host, const std::string& filename,
                  const std::function<std::string()>& make_text);

// A message box with caption "File Problems!" and an exclamation icon.
void ShowFileProblem(WindowHost* host, const std::string& text);

}  // namespace tivra
