#include "lab/terminal_host.h"

#include <cstdio>

namespace tivra::lab {

MsgResult TerminalHost::MessageBox(std::string_view text, std::string_view caption,
                                   MsgButtons buttons, MsgIcon icon) {
  if (caption.empty()) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
  } else {
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(caption.size()), caption.data(),
                 static_cast<int>(text.size()), text.data());
  }
  switch (buttons) {
    case MsgButtons::YesNo:
    case MsgButtons::YesNoCancel:
      // The only question the engine asks is whether to overwrite a file.
      if (!overwrite_) declined_ = true;
      return overwrite_ ? MsgResult::Yes : MsgResult::No;
    case MsgButtons::OkCancel:
    case MsgButtons::Ok:
      break;
  }
  if (icon == MsgIcon::Exclamation || icon == MsgIcon::Stop) failure_ = true;
  return MsgResult::Ok;
}

void TerminalHost::Clear() {
  if (population_ == nullptr || bitmap_ == nullptr) return;
  population_->ClearPicture(bitmap_->Window(), size_.width, size_.height);
}

void TerminalHost::Relayout() {
  if (population_ == nullptr) return;
  population_->SetSleep(0);
  population_->Locate(size_.width, size_.height);
  Clear();
}

bool TerminalHost::TakeFailure() {
  bool f = failure_;
  failure_ = false;
  return f;
}

bool TerminalHost::TakeDeclined() {
  bool d = declined_;
  declined_ = false;
  return d;
}

}  // namespace tivra::lab
