// A row drawn from packed bits against the same row drawn from bytes: the
// same pixels, clipped the same way at either edge of the bitmap, and the
// same rectangle presented, with and without AVX2.

#include "render/bit_row_draw.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "render/bitmap.h"
#include "render/row_draw.h"

namespace tivra {
namespace {

constexpr int kWidth = 300;
constexpr int kHeight = 4;

// A row of n cells whose first cell lies at pixel x0; x0 may be negative, and the row may run past
// the right edge.
struct Case {
  int x0;
  int n;
};

class BitRowDraw : public ::testing::TestWithParam<Case> {};

TEST_P(BitRowDraw, DrawsWhatTheByteRowDraws) {
  const Case c = GetParam();
  // The seed comes from the placement, so a failing case draws the same cells again on the next
  // run.
  std::mt19937 random(static_cast<unsigned>(c.x0 * 1000 + c.n));
  std::vector<uint8_t> cells(static_cast<size_t>(c.n));
  std::vector<uint64_t> words(static_cast<size_t>(c.n / 64 + 1), 0);
  for (int i = 0; i < c.n; ++i) {
    cells[static_cast<size_t>(i)] = static_cast<uint8_t>(random() & 1);
    if (cells[static_cast<size_t>(i)] != 0)
      words[static_cast<size_t>(i / 64)] |= uint64_t{1} << (63 - i % 64);
  }
  const uint32_t colors[2] = {0x102030, 0xA0B0C0};
  for (bool without_avx2 : {false, true}) {
    draw_rows_without_avx2 = without_avx2;
    // The background is neither of the two cell colours, so a pixel missed within the row or
    // painted beyond its ends shows.
    WindowBitmap from_bytes(kWidth, kHeight, 0x777777);
    WindowBitmap from_bits(kWidth, kHeight, 0x777777);
    DrawCellRow(from_bytes, 1, c.x0, cells.data(), c.n, colors, 2);
    DrawBitRow(from_bits, 1, c.x0, words.data(), c.n, colors);
    for (int x = 0; x < kWidth; ++x) {
      ASSERT_EQ(from_bytes.Bitmap().ColorAt(x, 1), from_bits.Bitmap().ColorAt(x, 1))
          << "pixel " << x << (without_avx2 ? " without AVX2" : "");
    }
    // A new window is damaged all over; taking that first leaves only what the present below
    // reports.
    from_bytes.Window().TakeDamage();
    from_bits.Window().TakeDamage();
    from_bytes.WBMBitBlt(from_bytes.Window(), 0, 0, kWidth - 1, kHeight - 1);
    from_bits.WBMBitBlt(from_bits.Window(), 0, 0, kWidth - 1, kHeight - 1);
    EXPECT_EQ(from_bytes.Window().TakeDamage(), from_bits.Window().TakeDamage());
  }
  draw_rows_without_avx2 = false;
}

// These include a whole word, starts and ends inside a word, more than a word cut off at the left
// (-70), and rows wholly outside: 300 begins just past the right edge, and -40 with 40 cells ends
// at pixel -1.
INSTANTIATE_TEST_SUITE_P(Placements, BitRowDraw,
                         ::testing::Values(Case{0, 1}, Case{0, 64}, Case{3, 61}, Case{5, 200},
                                           Case{-7, 100}, Case{-70, 150}, Case{250, 130},
                                           Case{13, 287}, Case{0, kWidth}, Case{-1, kWidth + 5},
                                           Case{kWidth, 10}, Case{-40, 40}));

}  // namespace
}  // namespace tivra
