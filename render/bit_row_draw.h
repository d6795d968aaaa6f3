#pragma once
// Drawing one row of a 2-state CA straight from its packed cells: cell i is
// bit 63 - i % 64 of words[i / 64], drawn at (x0 + i, y) in colortable[0]
// or colortable[1]. The pixels are those DrawCellRow draws for the same
// cells as bytes of 0 and 1, clipped the same way, and the row counts as
// drawn the same way.

#include <cstdint>

#include "render/bitmap.h"

namespace tivra {

void DrawBitRow(WindowBitmap& wbm, int y, int x0, const uint64_t* words, int n,
                const uint32_t* colortable);

}  // namespace tivra
