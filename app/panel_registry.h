#pragma once
// The main window's side of the four modeless control panels.
//
// The main window knows the panels only through this registry: for each of
// the menu commands 50, 51, 52 and 253 an entry says which profile keys place
// the panel and how to make it. The main window opens a panel on its command
// (placing it by the profile keys and the screen rule), closes it on the same
// command, checks the menu item while it is open, sends it Refresh() when the
// host asks for a panel refresh, and closes every panel at shut-down. A
// panel that is closed by any means (Exit, close box, right click, the menu
// command) emits QObject::destroyed; the main window then clears its handle,
// unchecks the menu item and repaints its client area.

#include <QDialog>
#include <functional>
#include <vector>

#include "engine/calist.h"
#include "engine/host.h"
#include "ui/panels/panel_context.h"

namespace tivra {

// A modeless panel.
class Panel : public QDialog {
 public:
  using QDialog::QDialog;
  // The panel refresh: re-read everything shown from the focus CA and
  // the population.
  virtual void Refresh() = 0;
  // Set by the main window: called with true before and false after each
  // command the user gives in the panel, so that it can be undone.
  std::function<void(bool before)> action_observer;
};

enum PanelCommand : int {
  kParamsCommand = 50,       // "&CAs...", dialog "PARAMS"
  kZapCommand = 51,          // "&World...", dialog "ZAP"
  kCycleCommand = 52,        // "&Breeding...", dialog "CYCLE"
  kExperimentCommand = 253,  // "&Info Grid...", dialog "EXPERIMENT"
  kAnalysisCommand = 254,    // "&Analysis...", dialog "Analysis"
};

struct PanelEntry {
  int command;
  const char* profile_x;  // "PARAMSX" ...
  const char* profile_y;  // "PARAMSY" ...
  // Makes the panel as a child of `parent` (the main window), not yet shown.
  std::function<Panel*(PanelContext& context, QWidget* parent)> create;
};

// The registered panels; defined with the panels. Empty entries are allowed
// while a panel does not exist: its menu item then does nothing.
const std::vector<PanelEntry>& PanelEntries();

}  // namespace tivra
