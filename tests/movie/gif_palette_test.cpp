// The GIF colour tables: stable indices while the movie fits 256 colours.

#include "movie/gif_palette.h"

#include <gtest/gtest.h>

#include <vector>

using tivra::movie::GifPalette;

namespace {

std::vector<uint32_t> Colours(uint32_t first, int count) {
  std::vector<uint32_t> c;
  for (int i = 0; i < count; ++i) c.push_back(0xFF000000u | (first + static_cast<uint32_t>(i)));
  return c;
}

std::vector<uint8_t> Map(GifPalette& palette, const std::vector<uint32_t>& pixels,
                         bool* exact = nullptr) {
  std::vector<uint8_t> indices(pixels.size());
  const bool ok = palette.Map(pixels.data(), static_cast<int>(pixels.size()), indices.data());
  if (exact) *exact = ok;
  return indices;
}

// Every index names its pixel's colour in the table.
void ExpectExact(const GifPalette& palette, const std::vector<uint32_t>& pixels,
                 const std::vector<uint8_t>& indices) {
  for (size_t i = 0; i < pixels.size(); ++i) {
    EXPECT_EQ(palette.Table()[indices[i]], pixels[i]) << i;
  }
}

TEST(GifPaletteTest, APictureOfUpTo256ColoursIsHeldExactly) {
  struct Case {
    int colours;
    int repeats;  // each colour this many times in a row
  } cases[] = {{1, 5}, {3, 1}, {255, 2}, {256, 1}, {256, 3}};
  for (const Case& c : cases) {
    std::vector<uint32_t> pixels;
    for (uint32_t colour : Colours(0x123400, c.colours)) {
      pixels.insert(pixels.end(), static_cast<size_t>(c.repeats), colour);
    }
    // The colours again, in reverse: they keep the indices they got first.
    auto reversed = Colours(0x123400, c.colours);
    pixels.insert(pixels.end(), reversed.rbegin(), reversed.rend());
    GifPalette palette;
    bool exact = false;
    const auto indices = Map(palette, pixels, &exact);
    EXPECT_TRUE(exact) << c.colours;
    ExpectExact(palette, pixels, indices);
  }
}

// One picture of 300 colours: the fixed table, nearest per channel; the next
// picture that fits has an exact table again.
TEST(GifPaletteTest, MoreThan256ColoursFallBackToTheFixedTable) {
  GifPalette palette;
  bool exact = true;
  const auto many = Colours(0x20000, 300);
  const auto many_indices = Map(palette, many, &exact);
  EXPECT_FALSE(exact);
  for (size_t i = 0; i < many.size(); ++i) {
    const uint32_t got = palette.Table()[many_indices[i]];
    for (int shift : {0, 8, 16}) {
      const int a = static_cast<int>((got >> shift) & 0xFF);
      const int b = static_cast<int>((many[i] >> shift) & 0xFF);
      EXPECT_LE(std::abs(a - b), shift == 0 ? 43 : 19) << i;
    }
  }
  const auto few = Colours(0x30000, 3);
  ExpectExact(palette, few, Map(palette, few, &exact));
  EXPECT_TRUE(exact);
}

}  // namespace
