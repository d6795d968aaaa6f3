#pragma once
// What a panel's logic gets from the main window. Plain C++: the browser page
// builds the same panel logic with no Qt, and leaves `mainwindow` empty.

#include "engine/calist.h"
#include "engine/host.h"

class QWidget;

namespace tivra {

// What a panel gets from the main window.
struct PanelContext {
  CAlist* population = nullptr;   // the main window's population
  WindowHost* host = nullptr;     // Clear (100), re-layout (WM_SIZE 0, 0), message boxes
  Profile* profile = nullptr;     // section "Tivra"
  QWidget* mainwindow = nullptr;  // owner of the panels
};

}  // namespace tivra
