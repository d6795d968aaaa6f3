#include "render/graph_dots.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>

#include "render/colors.h"

// Left out with TIVRA_PORTABLE_KERNELS, as the AVX2 rules are (engine/ca_analog.cpp).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(TIVRA_PORTABLE_KERNELS)
#include <immintrin.h>
#define TIVRA_DOTS_AVX2 1
#endif

namespace tivra {

bool graph_dots_without_avx2 = false;

namespace {

constexpr uint32_t kDot = PixelFromColor(kWhite);
constexpr uint32_t kGround = PixelFromColor(kBlack);

// The extent of the pixels changed.
struct Extent {
  int left = std::numeric_limits<int>::max();
  int top = std::numeric_limits<int>::max();
  int right = std::numeric_limits<int>::min();
  int bottom = std::numeric_limits<int>::min();
  void Add(int x0, int x1, int y) {
    left = std::min(left, x0);
    right = std::max(right, x1);
    top = std::min(top, y);
    bottom = std::max(bottom, y);
  }
  Rect AsRect() const { return left > right ? Rect{} : Rect{left, top, right, bottom}; }
};

// The dot of one cell moved, when its row changed. Each loop works on its
// own copy, so that the pixel stores cannot be taken to change these.
struct OneByOne {
  uint32_t* bitmap;
  uint32_t* window;
  ptrdiff_t stride;
  unsigned height;
  const DotTable& table;
  const int16_t* now;
  const int16_t* before;
  Extent changed;

  void Move(int x, uint8_t value, uint8_t old) {
    const int y = now[value];
    const int was = before[old];
    if (y == was) return;
    if (static_cast<unsigned>(was) < height) {
      const ptrdiff_t at = static_cast<ptrdiff_t>(was) * stride + x;
      bitmap[at] = kGround;
      window[at] = kGround;
      changed.Add(x, x, was);
    }
    if (static_cast<unsigned>(y) < height) {
      const ptrdiff_t at = static_cast<ptrdiff_t>(y) * stride + x;
      bitmap[at] = kDot;
      window[at] = kDot;
      changed.Add(x, x, y);
    }
  }
};

// Eight cells at a time: the bytes that differ are the non-zero bytes of the
// two words' XOR.
int MovePlain(OneByOne& moves, int x0, const uint8_t* cells, uint8_t* drawn, int first, int last) {
  OneByOne dots = moves;
  int i = first;
  for (; i + 8 <= last; i += 8) {
    uint64_t a = 0;
    uint64_t b = 0;
    std::memcpy(&a, cells + i, 8);
    std::memcpy(&b, drawn + i, 8);
    uint64_t x = a ^ b;
    if (x == 0) continue;
    while (x != 0) {
      const int k = std::countr_zero(x) / 8;
      dots.Move(x0 + i + k, cells[i + k], drawn[i + k]);
      x &= ~(uint64_t{0xFF} << (8 * k));
    }
    std::memcpy(drawn + i, cells + i, 8);
  }
  moves.changed = dots.changed;
  return i;
}

#if defined(TIVRA_DOTS_AVX2)
__attribute__((target("avx2"), always_inline)) inline void StoreEight(uint32_t* b, uint32_t* w,
                                                                      __m256i px) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(b), px);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(w), px);
}

// Thirty-two cells at a time, under one table. Where the first 16 values
// put dots on at most 8 rows, values below 16 are turned into the index of
// their raster row among those rows with one shuffle; for each of the rows
// the dots on it before and now are two byte masks, and the row's 32 pixels
// are rewritten from the mask of now where the two differ. The tile holds the dots as drawn, so the
// pixels that did not change are written as they are. A row not a multiple of 32 cells long ends
// with the 32 that end it, the cells taken already left out (a row of them rewritten is rewritten
// as it is).
__attribute__((target("avx2,bmi,lzcnt"))) int MoveAvx2(OneByOne& moves, int x0,
                                                       const uint8_t* cells, uint8_t* drawn,
                                                       int first, int last) {
  if (last - first < 32) return first;
  OneByOne dots = moves;
  const DotTable& table = dots.table;
  // The rows inside the rasters, and where each starts.
  ptrdiff_t plane_at[16];
  uint8_t plane_index[16];
  int shown = 0;
  for (int k = 0; k < table.planes; ++k) {
    if (static_cast<unsigned>(table.plane_rows[k]) >= dots.height) continue;
    plane_at[shown] = static_cast<ptrdiff_t>(table.plane_rows[k]) * dots.stride + x0;
    plane_index[shown++] = static_cast<uint8_t>(k);
  }
  uint32_t plane_moved[16] = {};
  int moved_left = std::numeric_limits<int>::max();
  int moved_right = std::numeric_limits<int>::min();
  // The rows of dots moved one by one on the way for rows inside the rasters.
  int top = std::numeric_limits<int>::max();
  int bottom = std::numeric_limits<int>::min();
  const bool inside = table.lowest >= 0 && static_cast<unsigned>(table.highest) < dots.height;
  // Beyond 8 rows, rewriting the rows costs more than moving the dots.
  constexpr int kMostRows = 8;
  const bool by_rows = shown <= kMostRows;
  const int16_t* const rows = table.row;
  const ptrdiff_t stride = dots.stride;
  uint32_t* const bitmap = dots.bitmap;
  uint32_t* const window = dots.window;
  const __m256i to_plane = _mm256_broadcastsi128_si256(
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(table.plane_of)));
  const __m256i high_bits = _mm256_set1_epi8(static_cast<char>(0xF0));
  const __m256i ground = _mm256_set1_epi32(static_cast<int>(kGround));
  for (int i = first;; i += 32) {
    // The cells of the last 32 that the 32 before took already.
    uint32_t taken = 0;
    if (i + 32 > last) {
      if (i == last) break;
      taken = (uint32_t{1} << (i - (last - 32))) - 1;
      i = last - 32;
    }
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cells + i));
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(drawn + i));
    uint32_t moved = ~static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(c, d))) & ~taken;
    if (moved == 0) continue;
    if (!by_rows || !_mm256_testz_si256(_mm256_or_si256(c, d), high_bits)) {
      if (!inside) {
        while (moved != 0) {
          const int k = std::countr_zero(moved);
          dots.Move(x0 + i + k, cells[i + k], drawn[i + k]);
          moved &= moved - 1;
        }
      } else {
        // Every row inside the rasters: no dot needs its own bounds.
        uint32_t really = 0;
        const ptrdiff_t x = x0 + i;
        for (; moved != 0; moved &= moved - 1) {
          const int k = std::countr_zero(moved);
          const int y = rows[cells[i + k]];
          const int was = rows[drawn[i + k]];
          if (y == was) continue;
          really |= uint32_t{1} << k;
          const ptrdiff_t at_was = static_cast<ptrdiff_t>(was) * stride + x + k;
          const ptrdiff_t at = static_cast<ptrdiff_t>(y) * stride + x + k;
          bitmap[at_was] = kGround;
          window[at_was] = kGround;
          bitmap[at] = kDot;
          window[at] = kDot;
          top = std::min(top, std::min(y, was));
          bottom = std::max(bottom, std::max(y, was));
        }
        if (really != 0) {
          moved_left = std::min(moved_left, x0 + i + std::countr_zero(really));
          moved_right = std::max(moved_right, x0 + i + 31 - std::countl_zero(really));
        }
      }
    } else {
      const __m256i pc = _mm256_shuffle_epi8(to_plane, c);
      const __m256i pd = _mm256_shuffle_epi8(to_plane, d);
      uint32_t any = 0;
      for (int s = 0; s < shown; ++s) {
        const __m256i plane = _mm256_set1_epi8(static_cast<char>(plane_index[s]));
        const __m256i on = _mm256_cmpeq_epi8(pc, plane);
        const __m256i was = _mm256_cmpeq_epi8(pd, plane);
        const uint32_t differ =
            static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_xor_si256(on, was))) & ~taken;
        if (differ == 0) continue;
        plane_moved[s] |= differ;
        any |= differ;
        uint32_t* const b = bitmap + plane_at[s] + i;
        uint32_t* const w = window + plane_at[s] + i;
        const __m128i low = _mm256_castsi256_si128(on);
        const __m128i high = _mm256_extracti128_si256(on, 1);
        StoreEight(b, w, _mm256_or_si256(_mm256_cvtepi8_epi32(low), ground));
        StoreEight(b + 8, w + 8,
                   _mm256_or_si256(_mm256_cvtepi8_epi32(_mm_srli_si128(low, 8)), ground));
        StoreEight(b + 16, w + 16, _mm256_or_si256(_mm256_cvtepi8_epi32(high), ground));
        StoreEight(b + 24, w + 24,
                   _mm256_or_si256(_mm256_cvtepi8_epi32(_mm_srli_si128(high, 8)), ground));
      }
      if (any != 0) {
        moved_left = std::min(moved_left, x0 + i + std::countr_zero(any));
        moved_right = std::max(moved_right, x0 + i + 31 - std::countl_zero(any));
      }
    }
  }
  std::memcpy(drawn + first, cells + first, static_cast<size_t>(last - first));
  for (int s = 0; s < shown; ++s) {
    if (plane_moved[s] != 0) {
      dots.changed.Add(moved_left, moved_right, table.plane_rows[plane_index[s]]);
    }
  }
  if (top <= bottom) {
    dots.changed.Add(moved_left, moved_right, top);
    dots.changed.Add(moved_left, moved_right, bottom);
  }
  moves.changed = dots.changed;
  return last;
}

// Whether the processor counts leading zeros in one instruction. clang has
// no name for it here; every processor with AVX2 and BMI has it.
bool HasLzcnt() {
#if defined(__clang__)
  return true;
#else
  return __builtin_cpu_supports("lzcnt");
#endif
}

bool UseAvx2() {
  static const bool has =
      __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && HasLzcnt();
  return has && !graph_dots_without_avx2;
}
#endif

}  // namespace

void DotTable::Plan() {
  lowest = *std::min_element(std::begin(row), std::end(row));
  highest = *std::max_element(std::begin(row), std::end(row));
  planes = 0;
  for (int v = 0; v < 16; ++v) {
    int k = 0;
    while (k < planes && plane_rows[k] != row[v]) ++k;
    if (k == planes) plane_rows[planes++] = row[v];
    plane_of[v] = static_cast<uint8_t>(k);
  }
}

Rect MoveGraphDots(const DotRasters& to, int x0, const uint8_t* cells, uint8_t* drawn, int first,
                   int last, const DotTable& now, const DotTable& before) {
  OneByOne dots{to.bitmap, to.window, to.stride,  static_cast<unsigned>(std::max(to.height, 0)),
                now,       now.row,   before.row, Extent{}};
  int i = first;
  // Under a new table a dot can move while its value stays: every cell is
  // looked at.
  if (&now == &before) {
#if defined(TIVRA_DOTS_AVX2)
    if (UseAvx2()) i = MoveAvx2(dots, x0, cells, drawn, first, last);
#endif
    i = MovePlain(dots, x0, cells, drawn, i, last);
  }
  for (; i < last; ++i) {
    dots.Move(x0 + i, cells[i], drawn[i]);
    drawn[i] = cells[i];
  }
  return dots.changed.AsRect();
}

}  // namespace tivra
