#include "cli/output_file.h"

#include <cstring>

#include "engine/atomic_file.h"

namespace tivra::cli {

std::string WriteOutputFile(const std::string& path, std::string_view bytes) {
  std::optional<FileWriteError> error = WriteWholeFile(path, bytes);
  if (!error) return {};
  return "cannot be written: " +
         (error->error ? std::string(std::strerror(error->error)) : error->Message());
}

}  // namespace tivra::cli
