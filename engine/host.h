#pragma once
// The platform layer the engine reaches out through.
//
// `WindowHost` is the main window as the population and the CAs see it: its
// client size, its message boxes, and the requests they send it (the end of
// the program, Clear, the re-layout, the beep). The Qt
// application, the headless runner and the tests each implement it; every
// call is synchronous and returns only when the window has done it.
//
// `Profile` is the user profile (section "Tivra"): integers read with a
// default, strings written at once.
//
// The host also carries the panel refresh flag: any code that changes what
// the panels show raises it (RequestPanelRefresh); the main window's tick
// sends the refresh command to every open panel and lowers it
// (TakePanelRefresh). Hosts without panels let it stand.

#include <string>
#include <string_view>

namespace tivra {

enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MsgIcon { Exclamation, Information, Question, Stop };
enum class MsgResult { Ok, Cancel, Yes, No };

struct ClientSize {
  int width = 0;
  int height = 0;
};

class WindowHost {
 public:
  virtual ~WindowHost() = default;
  // The client area in pixels.
  virtual ClientSize GetClientSize() const = 0;
  // A message box owned by the main window; returns the button pressed.
  virtual MsgResult MessageBox(std::string_view text, std::string_view caption, MsgButtons buttons,
                               MsgIcon icon) = 0;
  // The program is to end (after a fatal allocation failure).
  virtual void Destroy() = 0;
  // Clear: blank the window, draw the focus frame and the dividers.
  virtual void Clear() = 0;
  // The re-layout request: lay the tiles out again for the client size.
  virtual void Relayout() = 0;
  // The default beep.
  virtual void Beep() = 0;

  // The panel refresh flag (update_flag): raised by whatever changes what
  // the panels show, taken (read and lowered) by the tick that refreshes them.
  void RequestPanelRefresh() { update_flag_ = true; }
  bool PanelRefreshRequested() const { return update_flag_; }
  bool TakePanelRefresh() {
    const bool requested = update_flag_;
    update_flag_ = false;
    return requested;
  }

 private:
  bool update_flag_ = false;
};

class Profile {
 public:
  virtual ~Profile() = default;
  virtual int GetProfileInt(std::string_view section, std::string_view key, int fallback) = 0;
  virtual void WriteProfileString(std::string_view section, std::string_view key,
                                  std::string_view value) = 0;
  // The text stored under `key`, or `fallback`; a profile that keeps only
  // numbers answers the fallback.
  virtual std::string GetProfileString(std::string_view section, std::string_view key,
                                       std::string_view fallback) {
    (void)section;
    (void)key;
    return std::string(fallback);
  }
};

}  // namespace tivra
