#pragma once
// Moving a graph's dots where both rasters take them at once (see
// WindowBitmap::DotsInBoth). The graph of a row has one white dot per cell on
// black, at the raster row its value maps to; from one row to the next only
// the dots of the cells whose row changed move.
//
// Cells are compared with what was drawn many at a time. Where one table
// maps both rows and the values are below 16 (every digital row), the dots
// lie on at most 16 raster rows; where they are 8 or fewer, each of them is
// rewritten many pixels at a time where its dots changed; elsewhere the
// moved dots are set one by one. The pixels are the same whichever way the
// processor allows (AVX2 or plain, chosen at run time).

#include <cstdint>

#include "render/bitmap.h"

namespace tivra {

// When true, dots move as on a processor without AVX2, so that the tests
// check both ways on any machine.
extern bool graph_dots_without_avx2;

// The raster row of the dot of each cell value, the lowest and highest of
// them, and the rows the first 16 values put dots on (Plan() makes these
// again after `row` changed).
struct DotTable {
  int16_t row[256] = {};
  int16_t lowest = 0;
  int16_t highest = 0;
  int planes = 0;
  int16_t plane_rows[16] = {};
  uint8_t plane_of[16] = {};  // the index in plane_rows of value v's row
  void Plan();
};

// Cells [first, last) of a row whose cell i is drawn in column x0 + i (the
// columns inside the rasters): the dot of cell i moves from raster row
// before.row[drawn[i]] to row now.row[cells[i]], black left where it was,
// white set where it goes, in both rasters; a dot's pixel on a row outside
// the rasters' height is left out. The tile must hold the dots of `drawn` as
// `before` places them. drawn[i] then holds cells[i]. Returns the rectangle
// of the pixels that changed (empty when none did); `before` and `now` may be
// the same table.
Rect MoveGraphDots(const DotRasters& to, int x0, const uint8_t* cells, uint8_t* drawn, int first,
                   int last, const DotTable& now, const DotTable& before);

}  // namespace tivra
