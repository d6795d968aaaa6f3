#include "lab/terminal_host.h"

#include <cstdio>

namespace tivra::lab {

MsgResult TerminalHost::MessageBox(std::string_view text, std::string_view caption,
                                   MsgButtons buttons, MsgIcon icon) {
  if (log_ != nullptr) {
    if (!caption.empty()) *log_ += std::string(caption) + ": ";
    *log_ += std::string(text) + "\n";
  } else if (caption.empty()) {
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
  NoteIcon(icon);
  return MsgResult::Ok;
}

bool TerminalHost::TakeDeclined() {
  const bool d = declined_;
  declined_ = false;
  return d;
}

}  // namespace tivra::lab
