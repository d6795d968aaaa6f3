#include "cli/same_file.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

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

std::string SameFileTwice(const std::vector<NamedFile>& outputs) {
  namespace fs = std::filesystem;
  for (size_t i = 0; i < outputs.size(); ++i) {
    if (outputs[i].path.empty()) continue;
    struct stat a {};
    const bool a_exists = ::stat(outputs[i].path.c_str(), &a) == 0;
    if (a_exists && S_ISCHR(a.st_mode)) continue;
    std::error_code ec;
    const fs::path a_name = fs::weakly_canonical(outputs[i].path, ec);
    for (size_t j = 0; j < i; ++j) {
      if (outputs[j].path.empty()) continue;
      struct stat b {};
      const bool b_exists = ::stat(outputs[j].path.c_str(), &b) == 0;
      bool same = a_exists && b_exists && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
      if (!same && !a_exists && !b_exists) {
        std::error_code ec_b;
        const fs::path b_name = fs::weakly_canonical(outputs[j].path, ec_b);
        same = ec || ec_b ? outputs[i].path == outputs[j].path : a_name == b_name;
      }
      if (same) {
        return "--" + outputs[i].option + " names the same file as --" + outputs[j].option + ": " +
               outputs[i].path;
      }
    }
  }
  return {};
}

}  // namespace tivra::cli
