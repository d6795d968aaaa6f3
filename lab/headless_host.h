#pragma once
// A main window without a screen, for runs that show nothing live: a fixed
// client area, and the Clear and re-layout requests carried out on the
// population at once, as the window would. What becomes of a message box is
// the kind's own (TerminalHost prints it, RecordingHost keeps it); either
// marks a message that reports a failure, so the caller can tell a load
// that failed from one that worked.

#include "engine/calist.h"
#include "engine/host.h"
#include "render/bitmap.h"

namespace tivra::lab {

class HeadlessHost : public WindowHost {
 public:
  HeadlessHost(int width, int height) : size_{width, height} {}

  // The population and the bitmap (none: null), once they exist; both
  // outlive the attachment or are detached with nulls first.
  void Attach(CAlist* population, WindowBitmap* bitmap) {
    population_ = population;
    bitmap_ = bitmap;
  }

  ClientSize GetClientSize() const override { return size_; }
  void Destroy() override { destroyed_ = true; }
  void Clear() override;
  void Relayout() override;
  void Beep() override {}

  bool Destroyed() const { return destroyed_; }
  // A message that reported a failure (a file that could not be read or
  // written, an allocation) since the last call; clears the mark.
  bool TakeFailure();

 protected:
  void NoteIcon(MsgIcon icon) {
    if (icon == MsgIcon::Exclamation || icon == MsgIcon::Stop) failure_ = true;
  }

 private:
  ClientSize size_;
  CAlist* population_ = nullptr;
  WindowBitmap* bitmap_ = nullptr;
  bool failure_ = false;
  bool destroyed_ = false;
};

}  // namespace tivra::lab
