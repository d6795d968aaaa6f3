#pragma once
// The main window of the browser page as the engine sees it: a fixed client
// area (the canvas), the Clear and re-layout requests carried out on the
// population at once, and message boxes kept for the page to show. The
// engine asks one question, whether to overwrite a file; the page saves
// into a fresh file each time, so the answer is always Yes.

#include <string>
#include <vector>

#include "engine/calist.h"
#include "engine/host.h"
#include "render/bitmap.h"

namespace tivra::web {

struct PageMessage {
  std::string caption;
  std::string text;
};

class WebHost : public WindowHost {
 public:
  WebHost(int width, int height) : size_{width, height} {}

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

  bool Destroyed() const { return destroyed_; }
  // The messages shown since the last call, oldest first.
  std::vector<PageMessage> TakeMessages();

 private:
  ClientSize size_;
  CAlist* population_ = nullptr;
  WindowBitmap* bitmap_ = nullptr;
  std::vector<PageMessage> messages_;
  bool destroyed_ = false;
};

}  // namespace tivra::web
