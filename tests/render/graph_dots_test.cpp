/*
 * Checks MoveGraphDots against a picture drawn from scratch. For each case, a seeded generator
 * fills an old and a new row of cell values, Graph draws the old row into both rasters, and
 * MoveGraphDots turns that into the new row in place. The result must match what Graph draws for
 * the new row, the returned rectangle must match the box Differences finds, and the stored old
 * values must have caught up. The whole set runs twice, with graph_dots_without_avx2 off and then
 * on.
 */
#include "render/graph_dots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace tivra {
namespace {

constexpr int kW = 96;
constexpr int kH = 40;
constexpr uint32_t kWhite = PixelFromColor(0xFFFFFF);
constexpr uint32_t kBlack = PixelFromColor(0);

// Both rasters of kW x kH pixels, black.
struct Rasters {
  std::vector<uint32_t> bitmap = std::vector<uint32_t>(kW * kH, kBlack);
  std::vector<uint32_t> window = std::vector<uint32_t>(kW * kH, kBlack);
  // The pointers go straight into the vectors, so call this after assigning to them: an assignment
  // can replace the buffer.
  DotRasters Target() { return {bitmap.data(), window.data(), kW, kH}; }
};

// The graph of cells [first, last) drawn from scratch, as a black raster
// with one white dot a cell where `rows` puts it.
std::vector<uint32_t> Graph(const uint8_t* cells, int x0, int first, int last,
                            const int16_t* rows) {
  std::vector<uint32_t> p(kW * kH, kBlack);
  for (int i = first; i < last; ++i) {
    const int y = rows[cells[i]];
    // Rows outside the raster leave the cell without a dot. A negative x0 works as long as x0 + i
    // is not negative: with x0 = -6, cell 6 lands in column 0.
    if (y >= 0 && y < kH) p[static_cast<size_t>(y) * kW + x0 + i] = kWhite;
  }
  return p;
}

// Bounding box of the differing pixels, with right and bottom inclusive: one differing pixel at
// (5, 3) gives {5, 3, 5, 3}. Equal pictures give a default Rect.
Rect Differences(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  Rect r;
  bool any = false;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const size_t at = static_cast<size_t>(y) * kW + x;
      if (a[at] == b[at]) continue;
      r = any ? Rect{std::min(r.left, x), std::min(r.top, y), std::max(r.right, x),
                     std::max(r.bottom, y)}
              : Rect{x, y, x, y};
      any = true;
    }
  }
  return r;
}

// A row of values to graph and the row it turns into.
struct Case {
  const char* name;
  // Keep first and last within 0 .. kW, and x0 + first and x0 + last too, since Graph does not
  // check columns.
  int x0, first, last;  // cells [first, last) drawn from column x0 on
  int values;           // cells take values 0 .. values - 1
  double moved;         // the share of cells whose value changes
  // Dot rows of each value before and now; `now` null: the same table.
  std::function<int(int)> before;
  std::function<int(int)> now;
  // Cells set to this value in both rows now and then (a value no rule of
  // the given states makes), or -1.
  int stray;
};

int TwoRows(int v) { return v == 0 ? 30 : 10; }
int FourRows(int v) { return 36 - std::min(v, 3) * 11; }
int SixteenRows(int v) { return 38 - std::min(v, 15) * 2; }
// Values 0 to 2 share row 20, 3 to 5 row 19, 6 and 7 row 18, so a change from 0 to 2 moves no dot.
int EightOnThree(int v) { return 20 - std::min(v, 7) / 3; }  // values sharing rows
int Analog(int v) { return 39 - v * 39 / 255; }
int HalfOutside(int v) { return v == 0 ? kH + 3 : v == 1 ? 5 : -2; }
int EightRows(int v) { return 30 - std::min(v, 7) * 3; }
// Value 0 gives row 45 and value 50 row 40, both below the raster; 51 is the first inside, at row
// 39.
int AnalogBelow(int v) { return kH + 5 - v * 30 / 255; }
int AnalogAbove(int v) { return 30 - v * 40 / 255; }

const Case kCases[] = {
    {"two states, a whole row", 0, 0, kW, 2, 0.5, TwoRows, nullptr, -1},
    {"two states, no change", 0, 0, kW, 2, 0.0, TwoRows, nullptr, -1},
    {"two states, every cell", 0, 0, kW, 2, 1.0, TwoRows, nullptr, -1},
    {"four states, odd start and end", 3, 5, 77, 4, 0.6, FourRows, nullptr, -1},
    {"sixteen states", 0, 1, 90, 16, 0.9, SixteenRows, nullptr, -1},
    {"values sharing rows", 0, 0, 70, 8, 0.7, EightOnThree, nullptr, -1},
    {"fewer than 32 cells", 10, 0, 31, 4, 0.8, FourRows, nullptr, -1},
    {"exactly 32 cells", 0, 7, 39, 4, 0.8, FourRows, nullptr, -1},
    {"33 cells", 0, 7, 40, 2, 0.8, TwoRows, nullptr, -1},
    {"fewer than 8 cells", 50, 2, 7, 2, 1.0, TwoRows, nullptr, -1},
    {"no cells", 0, 4, 4, 2, 1.0, TwoRows, nullptr, -1},
    {"drawn from a negative column", -6, 6, 60, 4, 0.5, FourRows, nullptr, -1},
    {"a value beyond the states", 0, 0, kW, 4, 0.5, FourRows, nullptr, 200},
    {"a value beyond 15", 0, 0, kW, 2, 0.5, TwoRows, nullptr, 16},
    {"rows outside the rasters", 0, 0, kW, 3, 0.6, HalfOutside, nullptr, -1},
    {"eight states on eight rows", 0, 2, 83, 8, 0.8, EightRows, nullptr, -1},
    {"analog values", 0, 0, kW, 256, 0.8, Analog, nullptr, -1},
    {"analog values reaching below the rasters", 0, 0, kW, 256, 0.8, AnalogBelow, nullptr, -1},
    {"analog values reaching above the rasters", 0, 0, kW, 256, 0.8, AnalogAbove, nullptr, -1},
    {"a new table", 0, 3, 93, 4, 0.5, FourRows, SixteenRows, -1},
    {"a new table, no value changed", 0, 0, kW, 4, 0.0, FourRows, TwoRows, -1},
};

TEST(MoveGraphDots, LeavesTheGraphOfTheNewRowInBothRasters) {
  for (const bool plain : {false, true}) {
    graph_dots_without_avx2 = plain;
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(c.name) + (plain ? ", without AVX2" : ""));
      DotTable before;
      DotTable now;
      // Every uint8_t value gets a row, strays included: FourRows(200) is 3, the same row as value
      // 3.
      for (int v = 0; v < 256; ++v) {
        before.row[v] = static_cast<int16_t>(c.before(v));
        now.row[v] = static_cast<int16_t>(c.now ? c.now(v) : c.before(v));
      }
      before.Plan();
      now.Plan();
      // Without a new table, MoveGraphDots receives the same object for both tables.
      const DotTable& now_table = c.now ? now : before;
      // A fixed seed gives both passes over the cases the same cells.
      std::mt19937 random(7);
      std::uniform_int_distribution<int> value(0, c.values - 1);
      std::bernoulli_distribution moves(c.moved);
      std::bernoulli_distribution stray(0.1);
      std::vector<uint8_t> drawn(kW), cells(kW);
      for (int i = 0; i < kW; ++i) {
        drawn[i] = static_cast<uint8_t>(value(random));
        // A redrawn value may equal the old one, so with two states and moved at 1.0 only about
        // half the cells really change.
        cells[i] = moves(random) ? static_cast<uint8_t>(value(random)) : drawn[i];
        if (c.stray >= 0 && stray(random)) drawn[i] = static_cast<uint8_t>(c.stray);
        if (c.stray >= 0 && stray(random)) cells[i] = static_cast<uint8_t>(c.stray);
      }
      const std::vector<uint8_t> drawn_at_first = drawn;
      Rasters r;
      r.bitmap = Graph(drawn.data(), c.x0, c.first, c.last, before.row);
      r.window = r.bitmap;
      const std::vector<uint32_t> old_picture = r.bitmap;

      const Rect changed = MoveGraphDots(r.Target(), c.x0, cells.data(), drawn.data(), c.first,
                                         c.last, now_table, before);

      const std::vector<uint32_t> expected =
          Graph(cells.data(), c.x0, c.first, c.last, now_table.row);
      EXPECT_TRUE(r.bitmap == expected) << "bitmap";
      EXPECT_TRUE(r.window == expected) << "window";
      // The rectangle must be exact, not merely large enough, and cells that change value but keep
      // their row must not widen it.
      EXPECT_EQ(changed, Differences(old_picture, expected));
      for (int i = 0; i < kW; ++i) {
        // Cells outside [first, last) must keep their old drawn value, even where the new row
        // differs there.
        const bool in_row = i >= c.first && i < c.last;
        ASSERT_EQ(drawn[i], in_row ? cells[i] : drawn_at_first[i]) << "cell " << i;
      }
    }
  }
  // The flag is global and outlives this test.
  graph_dots_without_avx2 = false;
}

}  // namespace
}  // namespace tivra
