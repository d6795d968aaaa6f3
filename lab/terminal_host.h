#pragma once
// The main window of the headless runner: a fixed client area, message boxes
// written to standard error as "Caption: text", the overwrite question
// answered from the command line, and the Clear and re-layout requests
// carried out on the population at once, as the window would.

#include <string>

#include "engine/calist.h"
#include "engine/host.h"
#include "render/bitmap.h"

namespace tivra::lab {

class TerminalHost : public WindowHost {
 public:
  TerminalHost(int width, int height, bool overwrite)
      : size_{width, height}, overwrite_(overwrite) {}

  // The population and the bitmap, once they exist.
  void Attach(CAlist* population, WindowBitmap* bitmap) {
    population_ = population;
    bitmap_ = bitmap;
  }

  ClientSize GetClientSize() const override { return size_; }
  MsgResult MessageBox(std::string_view text, std::string_view caption, MsgButtons buttons,
                       MsgIcon icon) override;
  void Destroy() override { destroyed_ = true; }
  void Clear() override;
  void Relayout() override;
  void Beep() override {}

  // A message that reported a failure (a file that could not be read or
  // written, an allocation) since the last call; clears the mark.
  bool TakeFailure();
  bool Destroyed() const { return destroyed_; }
  // The overwrite question was answered No since the last call; clears the mark.
  bool TakeDeclined();

 private:
  ClientSize size_;
  bool overwrite_;
  CAlist* population_ = nullptr;
  WindowBitmap* bitmap_ = nullptr;
  bool failure_ = false;
  bool declined_ = false;
  bool destroyed_ = false;
};

}  // namespace tivra::lab
