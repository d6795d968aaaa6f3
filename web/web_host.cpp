#include "web/web_host.h"

#include <utility>

namespace tivra::web {

MsgResult WebHost::MessageBox(std::string_view text, std::string_view caption, MsgButtons buttons,
                              MsgIcon) {
  if (buttons == MsgButtons::YesNo || buttons == MsgButtons::YesNoCancel) return MsgResult::Yes;
  messages_.push_back({std::string(caption), std::string(text)});
  return MsgResult::Ok;
}

void WebHost::Clear() {
  if (population_ == nullptr || bitmap_ == nullptr) return;
  population_->ClearPicture(bitmap_->Window(), size_.width, size_.height);
}

void WebHost::Relayout() {
  if (population_ == nullptr) return;
  population_->SetSleep(0);
  population_->Locate(size_.width, size_.height);
  Clear();
}

std::vector<PageMessage> WebHost::TakeMessages() { return std::exchange(messages_, {}); }

}  // namespace tivra::web
