// A row drawn through a converted pixel table against the same row drawn
// through the colour table, for cells of all 256 values: the same pixels,
// clipped the same way at either edge, on the painted and the traced row,
// with and without AVX2.

#include "render/pixel_row_draw.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "render/bitmap.h"
#include "render/row_draw.h"

namespace tivra {
namespace {

constexpr int kWidth = 300;
constexpr int kHeight = 3;

struct Case {
  int x0;
  int n;
};

class PixelRowDraw : public ::testing::TestWithParam<Case> {};

TEST_P(PixelRowDraw, DrawsWhatTheColourTableDraws) {
  const Case c = GetParam();
  std::mt19937 random(static_cast<unsigned>(c.x0 * 977 + c.n));
  std::vector<uint8_t> cells(static_cast<size_t>(c.n));
  for (uint8_t& cell : cells) cell = static_cast<uint8_t>(random());
  uint32_t colors[256];
  uint32_t pixels[256];
  for (int v = 0; v < 256; ++v) {
    colors[v] = static_cast<uint32_t>(random()) & 0xFFFFFFu;
    pixels[v] = PixelFromColor(colors[v]);
  }
  for (bool without_avx2 : {false, true}) {
    for (bool trace : {false, true}) {
      draw_rows_without_avx2 = without_avx2;
      WindowBitmap through_colors(kWidth, kHeight, 0x777777);
      WindowBitmap through_pixels(kWidth, kHeight, 0x777777);
      DrawCellRow(through_colors, 1, c.x0, cells.data(), c.n, colors, 256, trace);
      DrawPixelRow(through_pixels, 1, c.x0, cells.data(), c.n, pixels, trace);
      for (int x = 0; x < kWidth; ++x) {
        ASSERT_EQ(through_colors.Bitmap().ColorAt(x, 1), through_pixels.Bitmap().ColorAt(x, 1))
            << "pixel " << x << (without_avx2 ? " without AVX2" : "") << (trace ? " traced" : "");
      }
      EXPECT_EQ(through_colors.Writes(), through_pixels.Writes());
      through_colors.Window().TakeDamage();
      through_pixels.Window().TakeDamage();
      through_colors.WBMBitBlt(through_colors.Window(), 0, 0, kWidth - 1, kHeight - 1);
      through_pixels.WBMBitBlt(through_pixels.Window(), 0, 0, kWidth - 1, kHeight - 1);
      EXPECT_EQ(through_colors.Window().TakeDamage(), through_pixels.Window().TakeDamage());
    }
  }
  draw_rows_without_avx2 = false;
}

INSTANTIATE_TEST_SUITE_P(Placements, PixelRowDraw,
                         ::testing::Values(Case{0, 1}, Case{0, 8}, Case{3, 61}, Case{5, 200},
                                           Case{-7, 100}, Case{250, 130}, Case{0, kWidth},
                                           Case{-1, kWidth + 5}, Case{kWidth, 10}, Case{-40, 40}));

}  // namespace
}  // namespace tivra
