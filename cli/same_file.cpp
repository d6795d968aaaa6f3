#include "cli/same_file.h"

#include <sys/stat.h>

namespace tivra::cli {

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  return !a.empty() && !b.empty() && ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 &&
         sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string SameFileAsInput(const std::vector<NamedFile>& inputs,
                            const std::vector<NamedFile>& outputs) {
  for (const NamedFile& out : outputs) {
    struct stat o {};
    if (out.path.empty() || ::stat(out.path.c_str(), &o) != 0) continue;
    for (const NamedFile& in : inputs) {
      struct stat i {};
      if (in.path.empty() || ::stat(in.path.c_str(), &i) != 0) continue;
      if (i.st_dev == o.st_dev && i.st_ino == o.st_ino) {
        return "--" + out.option + " names the same file as --" + in.option + ": " + out.path;
      }
    }
  }
  return {};
}

}  // namespace tivra::cli
