#pragma once
// A recording fake of a panel's controls, and a small world for driving the
// panel logic without a display: a population of 36 CAs on a fake window
// host, a profile in memory and a fake view.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/calist.h"
#include "engine/host.h"
#include "engine/random.h"
#include "render/bitmap.h"
#include "tests/support/calist_peer.h"
#include "tests/support/fake_host.h"
#include "tests/support/test_random.h"
#include "ui/panels/panel_context.h"
#include "ui/panels/panel_view.h"

namespace tivra::testing {

class FakeView : public PanelView {
 public:
  struct Control {
    std::string text;
    bool checked = false;
    bool enabled = true;
    std::vector<std::string> items;
    int selection = -1;
    bool dropped = false;
  };

  void SetText(int id, std::string_view text) override { controls[id].text = std::string(text); }
  std::string GetText(int id) const override { return Find(id).text; }
  void SetChecked(int id, bool on) override { controls[id].checked = on; }
  bool IsChecked(int id) const override { return Find(id).checked; }
  void SetEnabled(int id, bool on) override { controls[id].enabled = on; }
  bool IsEnabled(int id) const override { return Find(id).enabled; }
  void ResetList(int id) override {
    controls[id].items.clear();
    controls[id].selection = -1;
  }
  void AddItem(int id, std::string_view text) override { controls[id].items.emplace_back(text); }
  void SetSelection(int id, int index) override {
    Control& c = controls[id];
    c.selection = index >= 0 && index < static_cast<int>(c.items.size()) ? index : -1;
  }
  int GetSelection(int id) const override { return Find(id).selection; }
  bool IsDropped(int id) const override { return Find(id).dropped; }
  PictureMetrics GetPictureMetrics(int) const override { return metrics; }
  void SetPicture(int, const GridPicture& p) override { picture = p; }
  ScreenPoint WindowPosition() const override { return position; }
  void Close() override { ++closes; }

  const Control& Find(int id) const {
    static const Control none;
    auto it = controls.find(id);
    return it == controls.end() ? none : it->second;
  }
  // The checked radio button among first ... last, or -1.
  int CheckedOf(int first, int last) const {
    int found = -1;
    for (int id = first; id <= last; ++id) {
      if (Find(id).checked) found = found == -1 ? id : -2;
    }
    return found;
  }
  std::vector<std::string> Items(int id) const { return Find(id).items; }

  std::map<int, Control> controls;
  PictureMetrics metrics{300, 240, 6, 13};
  GridPicture picture;
  ScreenPoint position;
  int closes = 0;
};

// A population of 36 CAs (9 shown) on a window bitmap, with its host,
// profile and a view.
struct PanelWorld {
  PanelWorld() : wbm(host.GetClientSize().width, host.GetClientSize().height, 0) {
    rseed(testing::Rng(), 12345);
    population = std::make_unique<CAlist>(&host, kMaxCAs, testing::Rng());
    population->SetWindowBitmap(&wbm);
    population->Locate(host.GetClientSize().width, host.GetClientSize().height);
    context.population = population.get();
    context.host = &host;
    context.profile = &profile;
  }
  CA* Focus() const { return population->FocusCA(); }
  CA* At(int i) const { return population->GetCA(i); }
  void SetFocus(int i) { testing::CAlistPeer::Focus(*population) = population->GetCA(i); }
  // Every shown CA of the given type.
  void TypeAll(int type) {
    for (int i = 0; i < population->Count(); ++i)
      population->SetCAType(At(i), static_cast<uint8_t>(type));
  }

  FakeHost host;
  WindowBitmap wbm;
  FakeProfile profile;
  std::unique_ptr<CAlist> population;
  PanelContext context;
  FakeView view;
};

}  // namespace tivra::testing
