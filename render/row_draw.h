#pragma once
// Drawing one row of cells into the off-screen bitmap through a colour table:
// the inner loop of every space-time view and of the wire view.
//
// Cell i of a row that starts at column x0 is drawn at (x0 + i, y) in
// colortable[cells[i]], clipped to the bitmap: a row that reaches past an
// edge loses only the pixels outside it. The result is the same pixel for
// pixel whichever way the processor allows it to be drawn (plain, SSE2 or
// AVX2, chosen at run time).

#include <algorithm>
#include <cstdint>

#include "render/bitmap.h"

namespace tivra {

// When true, rows are drawn as on a processor without AVX2, so that the
// tests check both ways of drawing on any machine.
extern bool draw_rows_without_avx2;

// Whether rows are drawn with AVX2: the processor has it, the build takes
// it, and draw_rows_without_avx2 is clear. Every row drawer asks this.
bool DrawRowsWithAvx2();

// Cells [first, last) of a row that starts at bitmap column x0 and has n
// cells land inside a bitmap of the given width.
struct CellSpan {
  int first;
  int last;
};
inline CellSpan VisibleCells(int x0, int n, int width) {
  const int first = std::max(0, -x0);
  const int last = static_cast<int>(std::min<int64_t>(n, static_cast<int64_t>(width) - x0));
  return {first, std::max(first, last)};
}

// Row `y` of the bitmap from column x0 on: cell i in colortable[cells[i]].
// `used` is the number of colours a cell normally takes (the states of a
// digital CA, 256 for an analog one); a value at or beyond it is still drawn
// in its own colour, only more slowly.
// `trace`: the row is the wire view's own line (see WindowBitmap::TraceRow).
void DrawCellRow(WindowBitmap& wbm, int y, int x0, const uint8_t* cells, int n,
                 const uint32_t* colortable, int used, bool trace = false);

}  // namespace tivra
