#pragma once
// The application's globals: the one population and the one drawing surface,
// made by the main window at its creation and kept for the whole run, and the
// current mouse tool. Null while no main window exists.

#include "engine/calist.h"
#include "render/bitmap.h"

namespace tivra {

extern CAlist* veskal_list;
extern WindowBitmap* WBM;

// Cursor modes, the menu command ids that choose them.
enum CursorMode : int {
  kPickAndZoom = 160,
  kCopyMutate = 161,
  kCopyOnto = 162,
};
extern int cursormode;

}  // namespace tivra
