#include "render/row_draw.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// Left out with TIVRA_PORTABLE_KERNELS, as the AVX2 rules are (engine/ca_analog.cpp).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(TIVRA_PORTABLE_KERNELS)
#include <immintrin.h>
#define TIVRA_DRAW_AVX2 1
#endif
// The page's build compiles this file with -msimd128 (web/CMakeLists.txt).
#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#define TIVRA_DRAW_WASM_SIMD 1
#endif

namespace tivra {

bool draw_rows_without_avx2 = false;

namespace {

#if defined(__SSE2__)
// b ^ (mask & (a ^ b)): a where the mask is set, b elsewhere.
inline __m128i Select(__m128i mask, __m128i a, __m128i b) {
  return _mm_xor_si128(b, _mm_and_si128(mask, _mm_xor_si128(a, b)));
}

// The 16 byte masks of `m` widened to four registers of 4 lane masks each.
inline void Widen(__m128i m, __m128i out[4]) {
  const __m128i lo = _mm_unpacklo_epi8(m, m);
  const __m128i hi = _mm_unpackhi_epi8(m, m);
  out[0] = _mm_unpacklo_epi16(lo, lo);
  out[1] = _mm_unpackhi_epi16(lo, lo);
  out[2] = _mm_unpacklo_epi16(hi, hi);
  out[3] = _mm_unpackhi_epi16(hi, hi);
}

// Rows of 2 or 4 states, 16 cells at a time: the state bits of each cell
// become lane masks that select among the row's pixel colours, so a block
// costs a few register operations and four stores. Stops at the first block
// holding a value beyond the states (drawn by the caller); returns the cells
// drawn.
int DrawSmallStateBlocks(uint32_t* row, const uint8_t* c, int count, const uint32_t* pixels,
                         int used) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i top = _mm_set1_epi8(static_cast<char>(used - 1));
  const __m128i bit0 = _mm_set1_epi8(1);
  const __m128i bit1 = _mm_set1_epi8(2);
  const __m128i p0 = _mm_set1_epi32(static_cast<int>(pixels[0]));
  const __m128i p1 = _mm_set1_epi32(static_cast<int>(pixels[1]));
  const __m128i p2 = used == 4 ? _mm_set1_epi32(static_cast<int>(pixels[2])) : p0;
  const __m128i p3 = used == 4 ? _mm_set1_epi32(static_cast<int>(pixels[3])) : p1;
  int done = 0;
  for (; done + 16 <= count; done += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + done));
    // Any byte above used - 1 leaves a non-zero saturated difference.
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_subs_epu8(v, top), zero)) != 0xFFFF) break;
    __m128i m0[4];
    Widen(_mm_cmpeq_epi8(_mm_and_si128(v, bit0), bit0), m0);
    __m128i* out = reinterpret_cast<__m128i*>(row + done);
    if (used == 2) {
      for (int k = 0; k < 4; ++k) _mm_storeu_si128(out + k, Select(m0[k], p1, p0));
    } else {
      __m128i m1[4];
      Widen(_mm_cmpeq_epi8(_mm_and_si128(v, bit1), bit1), m1);
      for (int k = 0; k < 4; ++k) {
        _mm_storeu_si128(out + k, Select(m1[k], Select(m0[k], p3, p2), Select(m0[k], p1, p0)));
      }
    }
  }
  return done;
}
#endif

#if defined(TIVRA_DRAW_AVX2)
// Eight cells from c to eight pixels at row: one widening load and one
// permute within the colour register (two for 16 states).
__attribute__((target("avx2"), always_inline)) inline void DrawEightAvx2(uint32_t* row,
                                                                         const uint8_t* c,
                                                                         __m256i low, __m256i high,
                                                                         bool two_halves) {
  const __m256i v = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(c)));
  __m256i px = _mm256_permutevar8x32_epi32(low, v);
  if (two_halves) {
    px = _mm256_blendv_epi8(px, _mm256_permutevar8x32_epi32(high, v),
                            _mm256_cmpgt_epi32(v, _mm256_set1_epi32(7)));
  }
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(row), px);
}

// A whole row of 2, 4, 8 or 16 states where the processor has AVX2: the
// row's colours sit in registers and every eight cells cost a load, a
// permute and a store. A block holding a value beyond the states (no rule
// makes one), and the last cells short of eight, are drawn cell by cell,
// each in its own colour.
__attribute__((target("avx2"))) void DrawPaletteRowAvx2(uint32_t* row, const uint8_t* c, int count,
                                                        const uint32_t* colortable, int used) {
  alignas(32) uint32_t palette[16];
  for (int k = 0; k < 16; ++k) palette[k] = PixelFromColor(colortable[k & (used - 1)]);
  const __m256i low = _mm256_load_si256(reinterpret_cast<const __m256i*>(palette));
  const __m256i high = _mm256_load_si256(reinterpret_cast<const __m256i*>(palette + 8));
  const bool two_halves = used == 16;
  const __m256i top = _mm256_set1_epi8(static_cast<char>(used - 1));
  auto one_by_one = [&](int from, int to) {
    for (int i = from; i < to; ++i) row[i] = PixelFromColor(colortable[c[i]]);
  };
  int done = 0;
  for (; done + 32 <= count; done += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c + done));
    // Any byte above used - 1 leaves a non-zero saturated difference.
    const __m256i over = _mm256_subs_epu8(v, top);
    if (!_mm256_testz_si256(over, over)) {
      one_by_one(done, done + 32);
      continue;
    }
    for (int k = 0; k < 32; k += 8)
      DrawEightAvx2(row + done + k, c + done + k, low, high, two_halves);
  }
  for (; done + 8 <= count; done += 8) {
    const __m128i over = _mm_subs_epu8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(c + done)),
                                       _mm256_castsi256_si128(top));
    if (!_mm_testz_si128(over, over)) {
      one_by_one(done, done + 8);
      continue;
    }
    DrawEightAvx2(row + done, c + done, low, high, two_halves);
  }
  one_by_one(done, count);
}

#endif

#if defined(TIVRA_DRAW_WASM_SIMD)
// A whole row of 2, 4, 8 or 16 states in WebAssembly: the row's colours are
// held as four planes of one byte each, so that every sixteen cells cost a
// load, four swizzles (one per byte of a pixel), the shuffles that
// interleave the bytes again and four stores. The last cells short of
// sixteen go through the same steps from a copy padded with state 0; a
// block holding a value beyond the states is drawn cell by cell.
void DrawPaletteRowWasm(uint32_t* row, const uint8_t* c, int count, const uint32_t* colortable,
                        int used) {
  alignas(16) uint8_t planes[4][16];
  for (int k = 0; k < 16; ++k) {
    const uint32_t pixel = PixelFromColor(colortable[k & (used - 1)]);
    for (int b = 0; b < 4; ++b) planes[b][k] = static_cast<uint8_t>(pixel >> (8 * b));
  }
  const v128_t plane0 = wasm_v128_load(planes[0]);
  const v128_t plane1 = wasm_v128_load(planes[1]);
  const v128_t plane2 = wasm_v128_load(planes[2]);
  const v128_t plane3 = wasm_v128_load(planes[3]);
  const v128_t top = wasm_u8x16_splat(static_cast<uint8_t>(used - 1));
  // False, drawing nothing, when a cell of the block is beyond the states.
  auto block = [&](const uint8_t* from, uint32_t* to) {
    const v128_t v = wasm_v128_load(from);
    if (wasm_v128_any_true(wasm_u8x16_gt(v, top))) return false;
    const v128_t b0 = wasm_i8x16_swizzle(plane0, v);
    const v128_t b1 = wasm_i8x16_swizzle(plane1, v);
    const v128_t b2 = wasm_i8x16_swizzle(plane2, v);
    const v128_t b3 = wasm_i8x16_swizzle(plane3, v);
    const v128_t lo01 =
        wasm_i8x16_shuffle(b0, b1, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
    const v128_t hi01 =
        wasm_i8x16_shuffle(b0, b1, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
    const v128_t lo23 =
        wasm_i8x16_shuffle(b2, b3, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
    const v128_t hi23 =
        wasm_i8x16_shuffle(b2, b3, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
    wasm_v128_store(to, wasm_i16x8_shuffle(lo01, lo23, 0, 8, 1, 9, 2, 10, 3, 11));
    wasm_v128_store(to + 4, wasm_i16x8_shuffle(lo01, lo23, 4, 12, 5, 13, 6, 14, 7, 15));
    wasm_v128_store(to + 8, wasm_i16x8_shuffle(hi01, hi23, 0, 8, 1, 9, 2, 10, 3, 11));
    wasm_v128_store(to + 12, wasm_i16x8_shuffle(hi01, hi23, 4, 12, 5, 13, 6, 14, 7, 15));
    return true;
  };
  auto one_by_one = [&](int from, int to) {
    for (int i = from; i < to; ++i) row[i] = PixelFromColor(colortable[c[i]]);
  };
  int done = 0;
  for (; done + 16 <= count; done += 16) {
    if (!block(c + done, row + done)) one_by_one(done, done + 16);
  }
  const int rest = count - done;
  if (rest == 0) return;
  alignas(16) uint8_t cells[16] = {};
  alignas(16) uint32_t pixels[16];
  std::memcpy(cells, c + done, static_cast<size_t>(rest));
  if (block(cells, pixels)) {
    std::memcpy(row + done, pixels, sizeof(uint32_t) * static_cast<size_t>(rest));
  } else {
    one_by_one(done, count);
  }
}
#endif

}  // namespace

bool DrawRowsWithAvx2() {
#if defined(TIVRA_DRAW_AVX2)
  static const bool has = __builtin_cpu_supports("avx2");
  return has && !draw_rows_without_avx2;
#else
  return false;
#endif
}

// Only the first `used` colours can occur (the states of a digital CA, all
// 256 for an analog one), so just those are converted up front. With at most
// 16 of them (a power of two, as the digital state counts are) a table of
// colour pairs draws two cells with one load and one store. A value beyond
// `used` is still drawn in its own colour.
void DrawCellRow(WindowBitmap& wbm, int y, int x0, const uint8_t* cells, int n,
                 const uint32_t* colortable, int used, bool trace) {
  if (y < 0 || y >= wbm.Height()) return;
  const CellSpan span = VisibleCells(x0, n, wbm.Width());
  if (span.first == span.last) return;
  const bool small_power_of_two = used >= 2 && used <= 16 && (used & (used - 1)) == 0;
#if defined(TIVRA_DRAW_AVX2)
  if (small_power_of_two && DrawRowsWithAvx2()) {
    DrawPaletteRowAvx2(trace ? wbm.TraceRow(x0 + span.first, y, span.last - span.first)
                             : wbm.PaintRow(x0 + span.first, y, span.last - span.first),
                       cells + span.first, span.last - span.first, colortable, used);
    return;
  }
#endif
#if defined(TIVRA_DRAW_WASM_SIMD)
  if (small_power_of_two) {
    DrawPaletteRowWasm(trace ? wbm.TraceRow(x0 + span.first, y, span.last - span.first)
                             : wbm.PaintRow(x0 + span.first, y, span.last - span.first),
                       cells + span.first, span.last - span.first, colortable, used);
    return;
  }
#endif
  uint32_t pixels[256];
  for (int k = 0; k < used; ++k) pixels[k] = PixelFromColor(colortable[k]);
  auto one = [&](uint8_t v) { return v < used ? pixels[v] : PixelFromColor(colortable[v]); };
  uint32_t* row = trace ? wbm.TraceRow(x0 + span.first, y, span.last - span.first)
                        : wbm.PaintRow(x0 + span.first, y, span.last - span.first);
  const uint8_t* c = cells + span.first;
  int count = span.last - span.first;

#if defined(__SSE2__)
  if (used == 2 || used == 4) {
    const int done = DrawSmallStateBlocks(row, c, count, pixels, used);
    row += done;
    c += done;
    count -= done;
  }
#endif
  if (small_power_of_two && count >= 2) {
    const int bits = std::countr_zero(static_cast<unsigned>(used));
    uint64_t pairs[256];
    for (int b = 0; b < used; ++b) {
      for (int a = 0; a < used; ++a) {
        pairs[a | (b << bits)] = pixels[a] | (static_cast<uint64_t>(pixels[b]) << 32);
      }
    }
    for (; count >= 2; count -= 2, c += 2, row += 2) {
      const unsigned a = c[0];
      const unsigned b = c[1];
      if ((a | b) < static_cast<unsigned>(used)) {
        std::memcpy(row, &pairs[a | (b << bits)], sizeof(uint64_t));
      } else {
        row[0] = one(c[0]);
        row[1] = one(c[1]);
      }
    }
  }
  for (int i = 0; i < count; ++i) row[i] = one(c[i]);
}

}  // namespace tivra
