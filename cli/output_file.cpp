#include "cli/output_file.h"

#include <cstring>

namespace tivra::cli {

std::string WriteFailureText(const FileWriteError& error) {
  return "cannot be written: " +
         (error.error ? std::string(std::strerror(error.error)) : error.Message());
}

}  // namespace tivra::cli
