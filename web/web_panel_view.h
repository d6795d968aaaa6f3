#pragma once
// A control panel of the browser page: the panel logic's view kept as plain
// state per control id, which the page reads after every action and mirrors
// in its HTML controls. The page reports what the user did by setting the
// control's state first (text, selection, whether its list is open) and then
// sending the command, as a desktop control would.

#include <map>
#include <string>
#include <vector>

#include "ui/panels/panel_view.h"

namespace tivra::web {

struct ControlState {
  std::string text;
  bool checked = false;
  bool enabled = true;
  std::vector<std::string> items;
  int selection = -1;
  bool dropped = false;
};

class WebPanelView : public PanelView {
 public:
  void SetText(int id, std::string_view text) override { controls_[id].text = text; }
  std::string GetText(int id) const override;
  void SetChecked(int id, bool on) override { controls_[id].checked = on; }
  bool IsChecked(int id) const override;
  void SetEnabled(int id, bool on) override { controls_[id].enabled = on; }
  bool IsEnabled(int id) const override;
  void ResetList(int id) override;
  void AddItem(int id, std::string_view text) override;
  void SetSelection(int id, int index) override;
  int GetSelection(int id) const override;
  bool IsDropped(int id) const override;
  PictureMetrics GetPictureMetrics(int id) const override;
  void SetPicture(int id, const GridPicture& picture) override;
  ScreenPoint WindowPosition() const override { return {}; }
  void Close() override { closed_ = true; }

  void SetDropped(int id, bool on) { controls_[id].dropped = on; }
  // Whether the panel closed itself since it was last opened.
  bool Closed() const { return closed_; }
  void Reopen() { closed_ = false; }
  // Every control and the picture as JSON:
  // {"closed":false,"controls":{"150":{"text":..,"checked":..,"enabled":..,
  //  "items":[..],"selection":..}},"picture":{"lines":[[x1,y1,x2,y2]..],
  //  "texts":[[x,y,"text"]..]}}
  std::string Json() const;

  // The picture control's size in pixels and its font metrics.
  static constexpr PictureMetrics kPicture{300, 300, 7, 16};

 private:
  std::map<int, ControlState> controls_;
  GridPicture picture_;
  bool closed_ = false;
};

}  // namespace tivra::web
