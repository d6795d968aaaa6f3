#include "lab/recording_host.h"

#include <utility>

namespace tivra::lab {

MsgResult RecordingHost::MessageBox(std::string_view text, std::string_view caption,
                                    MsgButtons buttons, MsgIcon icon) {
  const bool question = buttons == MsgButtons::YesNo || buttons == MsgButtons::YesNoCancel;
  messages_.push_back({std::string(caption), std::string(text), question});
  if (question) return MsgResult::Yes;
  NoteIcon(icon);
  return MsgResult::Ok;
}

std::vector<HostMessage> RecordingHost::TakeMessages() { return std::exchange(messages_, {}); }

std::string RecordingHost::TakeLastMessage() {
  std::vector<HostMessage> all = TakeMessages();
  if (all.empty()) return {};
  const HostMessage& m = all.back();
  return m.caption.empty() ? m.text : m.caption + ": " + m.text;
}

}  // namespace tivra::lab
