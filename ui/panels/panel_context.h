#pragma once
// What a panel's logic gets from the main window: the population it acts on,
// the window as the engine sees it (Clear, re-layout, message boxes), the
// profile its position is written to, and the state of the four panels,
// which the main window owns so that a panel closed and opened again shows
// the choices it was left with. No Qt here: the logic and its tests run
// without a display.

namespace tivra {

class CAlist;
class Profile;
class WindowHost;
struct PanelStates;

struct PanelContext {
  CAlist* population = nullptr;   // the main window's population
  WindowHost* host = nullptr;     // Clear, the re-layout, message boxes
  Profile* profile = nullptr;     // section "Tivra"
  PanelStates* states = nullptr;  // owned by the main window
};

}  // namespace tivra
