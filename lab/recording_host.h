#pragma once
// The main window of a run driven by a program (the Python module, the
// page): message boxes are kept, oldest first, for the program to raise or
// show, and the one question the engine asks, whether to overwrite a file,
// is answered Yes: such a program names the file it means to write.

#include <string>
#include <vector>

#include "lab/headless_host.h"

namespace tivra::lab {

struct HostMessage {
  std::string caption;
  std::string text;
  bool question = false;  // the overwrite question, answered Yes
};

class RecordingHost : public HeadlessHost {
 public:
  using HeadlessHost::HeadlessHost;

  MsgResult MessageBox(std::string_view text, std::string_view caption, MsgButtons buttons,
                       MsgIcon icon) override;

  // The messages since the last call, oldest first.
  std::vector<HostMessage> TakeMessages();
  // The newest message as "Caption: text" (empty: none); every kept message
  // is dropped.
  std::string TakeLastMessage();

 private:
  std::vector<HostMessage> messages_;
};

}  // namespace tivra::lab
