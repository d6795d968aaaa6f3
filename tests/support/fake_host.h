#pragma once
// Recording fakes of the platform layer for the tests: a window host that
// keeps every message box and request it gets, answers message boxes from a
// queue (Ok / Yes by default), and a profile held in memory.

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "engine/host.h"

namespace tivra::testing {

struct ShownMessage {
  std::string text;
  std::string caption;
  MsgButtons buttons;
  MsgIcon icon;
};

class FakeHost : public WindowHost {
 public:
  explicit FakeHost(int width = 640, int height = 480) : size_{width, height} {}

  ClientSize GetClientSize() const override { return size_; }
  MsgResult MessageBox(std::string_view text, std::string_view caption, MsgButtons buttons,
                       MsgIcon icon) override {
    messages.push_back({std::string(text), std::string(caption), buttons, icon});
    if (!answers.empty()) {
      MsgResult r = answers.front();
      answers.pop_front();
      return r;
    }
    return buttons == MsgButtons::YesNo || buttons == MsgButtons::YesNoCancel ? MsgResult::Yes
                                                                              : MsgResult::Ok;
  }
  void Destroy() override { ++destroys; }
  void Clear() override { ++clears; }
  void Relayout() override { ++relayouts; }
  void Beep() override { ++beeps; }

  void SetClientSize(int width, int height) { size_ = {width, height}; }

  std::vector<ShownMessage> messages;
  std::deque<MsgResult> answers;  // answers for the next message boxes
  int destroys = 0;
  int clears = 0;
  int relayouts = 0;
  int beeps = 0;

 private:
  ClientSize size_;
};

class FakeProfile : public Profile {
 public:
  int GetProfileInt(std::string_view section, std::string_view key, int fallback) override {
    auto it = values.find(std::string(section) + "/" + std::string(key));
    if (it == values.end()) return fallback;
    try {
      return std::stoi(it->second);
    } catch (...) {
      return 0;
    }
  }
  void WriteProfileString(std::string_view section, std::string_view key,
                          std::string_view value) override {
    values[std::string(section) + "/" + std::string(key)] = std::string(value);
  }
  std::string GetProfileString(std::string_view section, std::string_view key,
                               std::string_view fallback) override {
    auto it = values.find(std::string(section) + "/" + std::string(key));
    return it == values.end() ? std::string(fallback) : it->second;
  }
  std::map<std::string, std::string> values;
};

}  // namespace tivra::testing
