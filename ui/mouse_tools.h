#pragma once
// The mouse tools of the client area, one per cursor mode. A tool gets the
// population, the window target it draws the focus frame on, and the window
// (for its size, the Clear command and the re-layout); it acts on button
// presses only. "Pick" is CAlist::Getfocus at the click: the tile within 5
// pixels of the point, else the focus.
//
//  mode 160 Pick and Zoom: left on the focus zooms it (left outside every
//           tile counts as on the focus), left elsewhere moves the focus;
//           right while zoomed returns to the tiles.
//  mode 161 Copy Mutations Of Pick To All: left gives the pick the focus and
//           makes every other CA a mutated copy of it; right does nothing.
//  mode 162 copy-onto: left copies the focus CA onto the pick; right moves
//           the focus to the pick.

#include <memory>

#include "engine/calist.h"
#include "engine/host.h"
#include "render/bitmap.h"

namespace tivra {

// Cursor modes, the menu command ids that choose them.
enum CursorMode : int {
  kPickAndZoom = 160,
  kCopyMutate = 161,
  kCopyOnto = 162,
};

struct ToolContext {
  CAlist* population = nullptr;
  WindowSurface* dc = nullptr;
  WindowHost* window = nullptr;
};

class MouseTool {
 public:
  virtual ~MouseTool() = default;
  virtual void LeftPress(ToolContext& context, int x, int y) = 0;
  virtual void RightPress(ToolContext& context, int x, int y) = 0;
};

class PickZoomTool : public MouseTool {
 public:
  void LeftPress(ToolContext& context, int x, int y) override;
  void RightPress(ToolContext& context, int x, int y) override;
};

class CopyMutateTool : public MouseTool {
 public:
  void LeftPress(ToolContext& context, int x, int y) override;
  void RightPress(ToolContext&, int, int) override {}
};

class CopyOntoTool : public MouseTool {
 public:
  void LeftPress(ToolContext& context, int x, int y) override;
  void RightPress(ToolContext& context, int x, int y) override;
};

// The tool of cursor mode 160, 161 or 162 (Pick and Zoom for any other value).
std::unique_ptr<MouseTool> MakeTool(int mode);

}  // namespace tivra
