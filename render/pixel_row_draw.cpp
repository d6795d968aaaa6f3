/*
 * Clips one row of cells to the bitmap and turns each visible cell's byte into a pixel by table
 * lookup, with AVX2 gathers or a plain loop that give the same pixels.
 */
#include "render/pixel_row_draw.h"

#include "render/row_draw.h"

// Left out with TIVRA_PORTABLE_KERNELS, as the other AVX2 kernels are.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(TIVRA_PORTABLE_KERNELS)
#include <immintrin.h>
#define TIVRA_PIXEL_DRAW_AVX2 1
#endif

namespace tivra {

namespace {

#if defined(TIVRA_PIXEL_DRAW_AVX2)
// Eight cells a step: their values widened to lanes and their pixels
// gathered from the table.
__attribute__((target("avx2"))) void DrawPixelsAvx2(uint32_t* row, const uint8_t* c, int count,
                                                    const uint32_t* pixels) {
  const int* table = reinterpret_cast<const int*>(pixels);
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i v =
        _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(c + i)));
    // The indices are bytes widened to 0 to 255, so the table needs all 256 entries whatever
    // values are expected; 4 is the size of a pixel in bytes.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + i), _mm256_i32gather_epi32(table, v, 4));
  }
  // Of 20 cells, the steps above take 0 to 15 and this takes 16 to 19.
  for (; i < count; ++i) row[i] = pixels[c[i]];
}
#endif

}  // namespace

void DrawPixelRow(WindowBitmap& wbm, int y, int x0, const uint8_t* cells, int n,
                  const uint32_t* pixels, bool trace) {
  if (y < 0 || y >= wbm.Height()) return;
  const CellSpan span = VisibleCells(x0, n, wbm.Width());
  if (span.first == span.last) return;
  const int count = span.last - span.first;
  uint32_t* row =
      trace ? wbm.TraceRow(x0 + span.first, y, count) : wbm.PaintRow(x0 + span.first, y, count);
  // `row` already starts at the first visible cell, so the cells must skip as many.
  const uint8_t* c = cells + span.first;
#if defined(TIVRA_PIXEL_DRAW_AVX2)
  if (DrawRowsWithAvx2()) {
    DrawPixelsAvx2(row, c, count, pixels);
    return;
  }
#endif
  for (int i = 0; i < count; ++i) row[i] = pixels[c[i]];
}

}  // namespace tivra
