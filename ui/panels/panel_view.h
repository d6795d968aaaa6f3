#pragma once
// What the panel logic sees of a panel's controls.
//
// Each panel's logic (PARAMSPROC, ZAPPROC, CYCLEPROC, EXPPROC and their
// helpers) is plain C++ that reaches its controls only through this view,
// keyed by the control ids of the panel. The Qt dialogs implement it with
// widgets; the tests implement it as a recording fake.
//
// Contract: setting a control from the logic never calls back into the logic
// (no notification is sent for a change the program makes itself); only the
// user's own actions arrive as messages. An id the panel does not have is
// ignored by every setter and reads as empty / unchecked / no selection.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tivra {

class Profile;

// The messages a panel's procedure handles.
enum class PanelMessage {
  InitDialog,
  Move,         // the panel moved; the procedure reads its position from the view
  Paint,        // the panel is being repainted
  Close,        // close box
  RButtonDown,  // right click on the panel's own background
  Destroy,
  Command,  // a control or the panel refresh
  Other,
};

// How a control reported the command.
enum class Notify {
  Clicked,     // a button, check box or radio button
  SelChange,   // a list's selection moved (by mouse or keyboard)
  DropDown,    // a list's popup opened
  CloseUp,     // a list's popup closed
  EditChange,  // an edit box's text changed
  None,        // a command the program sent itself (refresh)
};

inline constexpr int kRefreshCommand = 900;

// The picture of the Information Grid, in the picture control's pixels:
// the grid lines and the texts, each text placed by its top-left corner.
struct GridLine {
  int x1, y1, x2, y2;
};
struct GridText {
  int x, y;
  std::string text;
};
struct GridPicture {
  std::vector<GridLine> lines;
  std::vector<GridText> texts;
};

// The size and font metrics of a picture control.
struct PictureMetrics {
  int width = 0;
  int height = 0;
  int char_width = 0;   // average character width
  int line_height = 0;  // character height plus external leading
};

struct ScreenPoint {
  int x = 0;
  int y = 0;
};

class PanelView {
 public:
  virtual ~PanelView() = default;

  // Static texts, button texts and edit boxes.
  virtual void SetText(int id, std::string_view text) = 0;
  virtual std::string GetText(int id) const = 0;

  // Check boxes and radio buttons.
  virtual void SetChecked(int id, bool on) = 0;
  virtual bool IsChecked(int id) const = 0;

  // Any control.
  virtual void SetEnabled(int id, bool on) = 0;
  virtual bool IsEnabled(int id) const = 0;

  // Drop-down lists: empty, append, select (-1: no selection), read the
  // selection (-1 when none), and whether the list's popup is open.
  virtual void ResetList(int id) = 0;
  virtual void AddItem(int id, std::string_view text) = 0;
  virtual void SetSelection(int id, int index) = 0;
  virtual int GetSelection(int id) const = 0;
  virtual bool IsDropped(int id) const = 0;

  // Picture controls.
  virtual PictureMetrics GetPictureMetrics(int id) const = 0;
  virtual void SetPicture(int id, const GridPicture& picture) = 0;

  // The panel's window: its top-left corner on the screen (frame included),
  // and destroying it.
  virtual ScreenPoint WindowPosition() const = 0;
  virtual void Close() = 0;
};

// Checks `check` and unchecks the other radio buttons first ... last.
inline void CheckRadioButton(PanelView& view, int first, int last, int check) {
  for (int id = first; id <= last; ++id) view.SetChecked(id, id == check);
}

// A drop-down list's choice applies when its popup closes, not while the
// user moves through the entries: the first message seen with the popup open
// sets `seen_open`; the first one after it closed clears it and returns the
// selection. Returns -1 whenever there is nothing to apply (the list still
// open, never seen open, or closed without a selection).
int DropListChoice(PanelView& view, int id, uint8_t& seen_open);

// The window messages the CAs, World and Breeding panels answer alike: a
// move writes the panel's screen position at once as decimal text to the keys
// `xkey` and `ykey` of the profile section "Tivra" (nothing without a
// profile); the close box and a right click on the background close it;
// destruction needs nothing more. True when `message` was one of these.
bool AnswerWindowMessage(PanelMessage message, PanelView& view, Profile* profile, const char* xkey,
                         const char* ykey);

// Writes "title = value" (the panels' value-text format) into control `button`.
void dlabel(PanelView& view, int button, std::string_view title, double d);

}  // namespace tivra
