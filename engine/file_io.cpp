#include "engine/file_io.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace tivra {

bool ReadWholeFile(const std::string& filename, std::string& text, bool& too_large, size_t limit) {
  too_large = false;
  text.clear();
  std::error_code ec;
  if (std::filesystem::is_directory(filename, ec)) return false;
  std::ifstream in(filename, std::ios::binary);
  if (!in) return false;
  char buf[65536];
  while (in) {
    in.read(buf, sizeof buf);
    text.append(buf, static_cast<size_t>(in.gcount()));
    if (text.size() > limit) {
      too_large = true;
      return false;
    }
  }
  return !in.bad();
}

void ShowFileProblem(WindowHost* host, const std::string& text) {
  if (host) host->MessageBox(text, "File Problems!", MsgButtons::Ok, MsgIcon::Exclamation);
}

bool SaveTextFile(WindowHost* host, const std::string& filename,
                  const std::function<std::string()>& make_text) {
  // Create as a new file first: only an existing file needs the question.
  if (std::FILE* f = std::fopen(filename.c_str(), "wbx")) {
    std::fclose(f);
  } else if (host && host->MessageBox("Do you want to overwrite the existing file?", "",
                                      MsgButtons::YesNo, MsgIcon::Exclamation) != MsgResult::Yes) {
    return false;
  }
  std::ofstream out(filename, std::ios::binary | std::ios::trunc);
  if (!out) {
    if (host) {
      host->MessageBox("File Creation failure!", "Disk Problems!", MsgButtons::Ok,
                       MsgIcon::Exclamation);
    }
    return false;
  }
  std::string text = make_text();
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  if (!out) {
    // A full disk must not pass for a saved file.
    if (host) {
      host->MessageBox("The file could not be written completely!", "Disk Problems!",
                       MsgButtons::Ok, MsgIcon::Exclamation);
    }
    return false;
  }
  return true;
}

}  // namespace tivra
