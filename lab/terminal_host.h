#pragma once
// The main window of the headless runner: message boxes written to standard
// error as "Caption: text" (or kept in `log`, for a run made inside another,
// as a sweep's), and the overwrite question answered from the command line.

#include <string>

#include "lab/headless_host.h"

namespace tivra::lab {

class TerminalHost : public HeadlessHost {
 public:
  TerminalHost(int width, int height, bool overwrite, std::string* log = nullptr)
      : HeadlessHost(width, height), overwrite_(overwrite), log_(log) {}

  MsgResult MessageBox(std::string_view text, std::string_view caption, MsgButtons buttons,
                       MsgIcon icon) override;

  // The overwrite question was answered No since the last call; clears the mark.
  bool TakeDeclined();

 private:
  bool overwrite_;
  std::string* log_;
  bool declined_ = false;
};

}  // namespace tivra::lab
