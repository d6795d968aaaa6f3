#pragma once
// The laboratory behind the browser page: the population, its bitmap and the
// four panels' logic, driven by the page through a handful of calls (see
// bindings.cpp). Start-up, the tick and the state JSON are the headless
// runner's, so a page opened with a seed, an experiment and a tick count
// holds exactly the state and the picture the runner writes for them.
//
// The panels are the desktop's own logic over a WebPanelView each; the page
// shows their controls and reports the user's actions back as commands.
// After every action and tick that asked the host for a panel refresh, every
// open panel gets the refresh command, as the main window's idle loop does.

#include <memory>
#include <string>
#include <vector>

#include "engine/calist.h"
#include "engine/random_source.h"
#include "lab/lab.h"
#include "lab/recording_host.h"
#include "render/bitmap.h"
#include "ui/mouse_tools.h"
#include "ui/panels/analysis.h"
#include "ui/panels/cycle.h"
#include "ui/panels/exp.h"
#include "ui/panels/panel_states.h"
#include "ui/panels/params.h"
#include "ui/panels/zap.h"
#include "web/address.h"
#include "web/web_panel_view.h"

namespace tivra::web {

// The panels, by the menu command that opens them on the desktop.
enum PanelId : int {
  kCAsPanel = 50,
  kWorldPanel = 51,
  kBreedingPanel = 52,
  kGridPanel = 253,
  kAnalysisPanel = 254,
};

class Lab {
 public:
  // The process's random source seeded with `seed` of `rng` (1 to
  // MaxSeed(rng)); 0 seeds it from the clock.
  Lab(uint64_t seed, int width, int height, RandomKind rng = RandomKind::kClassic);
  // The page's ?seed and ?rng texts (empty when absent). A text refused (see
  // the refusals below) counts as absent: the clock, the classic source.
  Lab(const std::string& seed, const std::string& rng, int width, int height);
  ~Lab();
  Lab(const Lab&) = delete;
  Lab& operator=(const Lab&) = delete;

  bool Ok() const { return population_ != nullptr; }
  uint64_t Seed() const { return lab_->Seed(); }
  RandomKind Rng() const { return lab_->Rng(); }
  int Width() const { return width_; }
  int Height() const { return height_; }
  double Ticks() const { return static_cast<double>(ticks_); }

  // --- the menu -----------------------------------------------------------
  // Up to n ticks of the population (none while it sleeps).
  void Tick(int n);
  // Ticks until `ticks` are done, asleep or not: a run's log replayed
  // reaches each action at the tick it was taken. The sleep stays as it was.
  void TickTo(double ticks);
  // One tick while paused, with the whole picture shown at once.
  void Step();
  void SetPaused(bool paused);
  bool Paused() const;
  void Clear();
  void Randomize();
  void SetCursorMode(int mode);
  // The Rule # entry: the focus CA takes Wolfram code `text` as --rule does;
  // empty, or why the text is refused (nothing changes then).
  std::string SetRule(const std::string& text);
  // The focus CA's newest row becomes one live cell, as --start center.
  void OneCell();
  // A press of the left (0) or right (2) button at client pixel (x, y).
  void Press(int x, int y, int button);
  // The keyboard's mouse: a press at the middle of the focus tile, and the
  // focus moved to the neighbouring tile (dx, dy of -1, 0, 1) with no tool.
  void PressFocus(int button);
  void MoveFocus(int dx, int dy);

  // The address's settings after the start-up and its experiment, in the
  // runner's order: ?zoom, every ?set, ?rule, ?start=center. Empty, or the
  // reason the first refused ?set item was refused (the rest not applied).
  std::string Prepare(const Address& address);

  // --- files ----------------------------------------------------------------
  // Opens the text of a .CAS (experiment true) or a .CA file into the
  // population or the focus CA. Problems arrive as messages.
  void Open(const std::string& text, bool experiment);
  // The text of the experiment or of the focus CA as the files hold it; empty
  // when it could not be written (a message says why).
  std::string Save(bool experiment);
  // The messages since the last call as JSON: [{"caption":..,"text":..}].
  std::string TakeMessages();

  // --- what the page shows ---------------------------------------------------
  std::string StateJson() const;
  // Brings the RGBA copy of the window (client size) up to date; true when
  // any pixel may have changed since the last call.
  bool UpdateFrame();
  const uint8_t* FrameData() const { return frame_.data(); }
  // The window's picture itself, which the frame copies.
  const Raster& WindowPixels() const { return bitmap_->Window().Pixels(); }
  size_t FrameBytes() const { return frame_.size(); }
  int ViewMode() const;
  // Every shown CA's tile and caption, as the desktop's overlay shows them:
  // [{"box":[minx,miny,maxx,maxy],"lines":["Standard",..]}].
  std::string CaptionsJson() const;
  int ShownCAs() const;

  // --- the panels -------------------------------------------------------------
  std::string PanelJson(int panel);
  void PanelCommand(int panel, int id, int notify);
  void PanelSetText(int panel, int id, const std::string& text);
  void PanelSetChecked(int panel, int id, bool on);
  // A choice in a drop-down list: the list opens, the item is chosen, it closes.
  void PanelChoose(int panel, int id, int index);
  // Shows a closed panel again (its logic starts over from InitDialog).
  void PanelOpen(int panel);

  // --- the Analysis panel's map and history ------------------------------------
  // As the desktop's panel draws them: {"x": the map's x label, "map":
  // [{"ca","x","entropy","score","color":"#rrggbb","focus"}], "history":
  // [{"ca","color","focus","points":[[tick,entropy]]}], "breeding": [ticks]}.
  std::string AnalysisJson();
  // A click on CA `ca`'s point of the map: it becomes the focus.
  void AnalysisClick(int ca);

 private:
  struct PanelSlot;
  PanelSlot* Slot(int panel);
  bool Dispatch(PanelSlot& slot, PanelMessage message, int id, Notify notify);
  void RefreshPanels();
  void AfterAction();
  void RepaintAll();

  int width_ = 0;
  int height_ = 0;
  long long ticks_ = 0;
  lab::RecordingHost host_;
  std::unique_ptr<lab::Lab> lab_;
  CAlist* population_ = nullptr;  // the lab's, once it is Ok
  WindowBitmap* bitmap_ = nullptr;
  std::unique_ptr<MouseTool> tool_;
  PanelStates states_;  // the panels' choices, as the main window keeps them
  std::unique_ptr<AnalysisLogic> analysis_;
  std::vector<std::unique_ptr<PanelSlot>> panels_;
  std::vector<uint8_t> frame_;
  std::vector<uint32_t> scratch_;  // the changed part of the window, row by row
  bool full_frame_ = true;
};

}  // namespace tivra::web
