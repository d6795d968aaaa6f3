#include "render/bit_row_draw.h"

#include "render/row_draw.h"

// Left out with TIVRA_PORTABLE_KERNELS, as the other AVX2 kernels are.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(TIVRA_PORTABLE_KERNELS)
#include <immintrin.h>
#define TIVRA_BIT_DRAW_AVX2 1
#endif

namespace tivra {

namespace {

inline bool Bit(const uint64_t* words, int i) {
  return ((words[i >> 6] >> (63 - (i & 63))) & 1) != 0;
}

#if defined(TIVRA_BIT_DRAW_AVX2)
// Eight cells a step: the byte holding them is spread over eight lanes, each
// lane keeps its own cell's bit, and the two colours are blended by it.
__attribute__((target("avx2"))) void DrawBitsAvx2(uint32_t* row, const uint64_t* words, int first,
                                                  int count, uint32_t pixel0, uint32_t pixel1) {
  const __m256i p0 = _mm256_set1_epi32(static_cast<int>(pixel0));
  const __m256i p1 = _mm256_set1_epi32(static_cast<int>(pixel1));
  // Lane k holds cell k of the eight, the top bit of their byte first.
  const __m256i lane_bit = _mm256_setr_epi32(128, 64, 32, 16, 8, 4, 2, 1);
  int i = 0;
  // Cells up to the next multiple of eight one by one.
  for (; i < count && ((first + i) & 7) != 0; ++i) row[i] = Bit(words, first + i) ? pixel1 : pixel0;
  for (; i + 8 <= count; i += 8) {
    const int cell = first + i;
    const unsigned byte = static_cast<unsigned>(words[cell >> 6] >> (56 - (cell & 63))) & 0xFFu;
    const __m256i b = _mm256_set1_epi32(static_cast<int>(byte));
    const __m256i on = _mm256_cmpeq_epi32(_mm256_and_si256(b, lane_bit), lane_bit);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + i), _mm256_blendv_epi8(p0, p1, on));
  }
  for (; i < count; ++i) row[i] = Bit(words, first + i) ? pixel1 : pixel0;
}
#endif

}  // namespace

void DrawBitRow(WindowBitmap& wbm, int y, int x0, const uint64_t* words, int n,
                const uint32_t* colortable) {
  if (y < 0 || y >= wbm.Height()) return;
  const CellSpan span = VisibleCells(x0, n, wbm.Width());
  if (span.first == span.last) return;
  const int count = span.last - span.first;
  uint32_t* row = wbm.PaintRow(x0 + span.first, y, count);
  const uint32_t pixel0 = PixelFromColor(colortable[0]);
  const uint32_t pixel1 = PixelFromColor(colortable[1]);
#if defined(TIVRA_BIT_DRAW_AVX2)
  if (DrawRowsWithAvx2()) {
    DrawBitsAvx2(row, words, span.first, count, pixel0, pixel1);
    return;
  }
#endif
  for (int i = 0; i < count; ++i) row[i] = Bit(words, span.first + i) ? pixel1 : pixel0;
}

}  // namespace tivra
