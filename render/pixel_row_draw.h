#pragma once
// Drawing one row of cells through a table of pixels already in the stored
// form: cell i of a row that starts at column x0 at (x0 + i, y) in
// pixels[cells[i]], clipped to the bitmap as DrawCellRow clips. With
// pixels[v] = PixelFromColor(colortable[v]) for every value v the row is the
// one DrawCellRow draws from the colour table: a CA whose cells take many
// colours keeps such a table and converts its colours only when they change.

#include <cstdint>

#include "render/bitmap.h"

namespace tivra {

// `pixels` holds 256 entries. `trace`: the row is the wire view's own line
// (see WindowBitmap::TraceRow).
void DrawPixelRow(WindowBitmap& wbm, int y, int x0, const uint8_t* cells, int n,
                  const uint32_t* pixels, bool trace = false);

}  // namespace tivra
