#pragma once
// The main window as the engine sees it (WindowHost), on Qt.
//
// Message boxes are QMessageBox windows owned by the main window, with the
// engine's text, caption, icon and buttons; the first button is the default,
// Escape picks No or Cancel where there is one. Clear, the re-layout
// and the destroy request go straight to the main
// window's handlers, so they are done when the call returns, as the engine
// expects. The client size is the main window's drawing area clipped to the
// bitmap, so no tile is ever laid out beyond the drawing surface.
//
// ModalScope marks the time a modal dialog of ours is up: the simulation
// does not tick then (Qt keeps timers running inside a modal loop).

#include <QPointer>
#include <QWidget>
#include <functional>
#include <string>

#include "engine/host.h"

namespace tivra {

struct MessageBoxRequest {
  std::string text;
  std::string caption;
  MsgButtons buttons;
  MsgIcon icon;
};

// Answers message boxes instead of showing them (tests).
using MessageBoxHook = std::function<MsgResult(const MessageBoxRequest&)>;

class ModalScope {
 public:
  ModalScope() { ++depth_; }
  ~ModalScope() { --depth_; }
  ModalScope(const ModalScope&) = delete;
  ModalScope& operator=(const ModalScope&) = delete;
  // True while one of our modal dialogs or any Qt modal widget is up.
  static bool Active();

 private:
  static inline int depth_ = 0;
};

// What the host needs of the main window.
struct HostHandlers {
  std::function<ClientSize()> client_size;
  std::function<void()> clear;
  std::function<void()> relayout;
  std::function<void()> destroy;
};

class QtHost : public WindowHost {
 public:
  QtHost(QWidget* owner, HostHandlers handlers);

  ClientSize GetClientSize() const override;
  MsgResult MessageBox(std::string_view text, std::string_view caption, MsgButtons buttons,
                       MsgIcon icon) override;
  void Destroy() override;
  void Clear() override;
  void Relayout() override;
  void Beep() override;

  void SetMessageBoxHook(MessageBoxHook hook) { hook_ = std::move(hook); }
  // How many messages so far reported a failure (an exclamation) or were
  // answered No or Cancel: an operation that raised it did not complete.
  int Setbacks() const { return setbacks_; }

 private:
  MsgResult Ask(std::string_view text, std::string_view caption, MsgButtons buttons, MsgIcon icon);

  QPointer<QWidget> owner_;
  HostHandlers handlers_;
  MessageBoxHook hook_;
  int setbacks_ = 0;
};

}  // namespace tivra
