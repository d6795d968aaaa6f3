#include "render/bitmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tivra {
namespace {

constexpr uint32_t kBackground = 0x123456;
constexpr int kW = 32;
constexpr int kH = 24;

// Packed colour that tells pixel (x, y) apart from every other one.
uint32_t Marker(int x, int y) { return 0x010000u + static_cast<uint32_t>(y * 256 + x); }

// A bitmap of kW x kH whose every bitmap pixel has its own marker colour,
// and whose window still shows the background (nothing has been copied).
WindowBitmap Marked() {
  WindowBitmap wbm(kW, kH, kBackground);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) wbm.WBMOnlyPutPixel(x, y, Marker(x, y));
  }
  wbm.Window().TakeDamage();
  return wbm;
}

bool Inside(const Rect& r, int x, int y) {
  return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
}

std::vector<Rect> Only(const Rect& r) {
  return r.Empty() ? std::vector<Rect>{} : std::vector<Rect>{r};
}

TEST(PixelForm, StoredAsOpaqueRgbAndReadBackPacked) {
  WindowBitmap wbm(4, 4, 0);
  // Pure red, green and blue in the packed red + 256*green + 65536*blue form.
  const struct {
    uint32_t packed;
    uint32_t stored;
  } cases[] = {{0x0000FF, 0xFFFF0000}, {0x00FF00, 0xFF00FF00}, {0xFF0000, 0xFF0000FF}};
  for (const auto& c : cases) {
    wbm.WBMOnlyPutPixel(1, 2, c.packed);
    EXPECT_EQ(wbm.Bitmap().Row(2)[1], c.stored);
    EXPECT_EQ(wbm.Bitmap().ColorAt(1, 2), c.packed);
  }
  EXPECT_EQ(wbm.Bitmap().ColorAt(-1, 0), 0u);
  EXPECT_EQ(wbm.Bitmap().ColorAt(4, 0), 0u);
}

TEST(Construction, BothRastersFilledAndWholeWindowDamaged) {
  WindowBitmap wbm(7, 5, kBackground);
  EXPECT_EQ(wbm.Width(), 7);
  EXPECT_EQ(wbm.Height(), 5);
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 7; ++x) {
      EXPECT_EQ(wbm.Bitmap().ColorAt(x, y), kBackground);
      EXPECT_EQ(wbm.Window().Pixels().ColorAt(x, y), kBackground);
    }
  }
  EXPECT_EQ(wbm.Window().TakeDamage(), (std::vector<Rect>{{0, 0, 6, 4}}));
  EXPECT_TRUE(wbm.Window().PendingDamage().empty());
}

TEST(Construction, EmptyOrNegativeSizeGivesAnEmptySurfaceThatIgnoresDrawing) {
  for (auto [cx, cy] : {std::pair{0, 10}, std::pair{10, 0}, std::pair{-5, -5}}) {
    WindowBitmap wbm(cx, cy, kBackground);
    EXPECT_EQ(wbm.Width(), 0);
    EXPECT_EQ(wbm.Height(), 0);
    WindowSurface& w = wbm.Window();
    wbm.Clear({0, 0, 9, 9}, 1);
    wbm.ClearSection(0, 0, 9, 9);
    wbm.PutRectangle(w, 0, 0, 9, 9, 1);
    wbm.WBMBumpup(0, 0, 9, 9, 3);
    wbm.WBMBitBlt(w, 0, 0, 9, 9);
    wbm.WBMWireBlt(w, 0, 0, 9, 3);
    wbm.Repaint(w, {0, 0, 9, 9});
    EXPECT_TRUE(w.PendingDamage().empty());
  }
}

TEST(Bitmap, ClearSectionBlackensExactlyTheClippedRectangleInTheBitmapOnly) {
  const struct {
    Rect arg;
    Rect blackened;  // empty: nothing changes
  } cases[] = {
      {{10, 20, 10, 20}, {10, 20, 10, 20}},  // one pixel
      {{3, 4, 7, 6}, {3, 4, 7, 6}},
      {{-5, -5, 2, 1}, {0, 0, 2, 1}},
      {{30, 22, 100, 100}, {30, 22, 31, 23}},
      {{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, {0, 0, kW - 1, kH - 1}},
      {{5, 5, 4, 9}, {}},  // right before left
      {{40, 0, 50, 5}, {}},
      {{0, -9, 5, -1}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "ClearSection(" << c.arg.left << ", " << c.arg.top << ", "
                                      << c.arg.right << ", " << c.arg.bottom << ")");
    WindowBitmap fresh = Marked();
    fresh.ClearSection(c.arg.left, c.arg.top, c.arg.right, c.arg.bottom);
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        const uint32_t want = Inside(c.blackened, x, y) ? 0u : Marker(x, y);
        ASSERT_EQ(fresh.Bitmap().ColorAt(x, y), want) << "at " << x << "," << y;
        ASSERT_EQ(fresh.Window().Pixels().ColorAt(x, y), kBackground);
      }
    }
    EXPECT_TRUE(fresh.Window().PendingDamage().empty());
  }
}

TEST(Bitmap, ClearFillsTheWholeBitmapAndTheClientPartOfTheWindow) {
  WindowBitmap wbm = Marked();
  wbm.Clear({0, 0, 19, 9}, 0xFFFFFF);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      EXPECT_EQ(wbm.Bitmap().ColorAt(x, y), 0xFFFFFFu);
      EXPECT_EQ(wbm.Window().Pixels().ColorAt(x, y), (x <= 19 && y <= 9) ? 0xFFFFFFu : kBackground);
    }
  }
  EXPECT_EQ(wbm.Window().TakeDamage(), (std::vector<Rect>{{0, 0, 19, 9}}));

  // A client rectangle beyond the window is cut to it.
  wbm.Clear({INT_MIN, -4, INT_MAX, INT_MAX}, 0x00FF00);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) ASSERT_EQ(wbm.Window().Pixels().ColorAt(x, y), 0x00FF00u);
  }
  EXPECT_EQ(wbm.Window().TakeDamage(), (std::vector<Rect>{{0, 0, kW - 1, kH - 1}}));
}

TEST(Bitmap, PutPixelOutsideTheBitmapChangesNothing) {
  WindowBitmap wbm = Marked();
  const std::pair<int, int> outside[] = {{-1, 0},      {kW, 0},      {0, -1},      {0, kH},
                                         {INT_MIN, 5}, {5, INT_MAX}, {kW + 1, -1}, {-kW, kH * 2}};
  for (auto [x, y] : outside) wbm.WBMOnlyPutPixel(x, y, 0xFFFFFF);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) ASSERT_EQ(wbm.Bitmap().ColorAt(x, y), Marker(x, y));
  }
  wbm.WBMOnlyPutPixel(kW - 1, kH - 1, 0xFFFFFF);
  EXPECT_EQ(wbm.Bitmap().ColorAt(kW - 1, kH - 1), 0xFFFFFFu);
  EXPECT_TRUE(wbm.Window().PendingDamage().empty());
}

// Bumpup moves rows of the rectangle `length` rows up within the bitmap;
// the rows it moves from keep their content, and nothing outside the
// rectangle changes. Window untouched.
TEST(Bitmap, BumpupMovesTheRectangleUpWithinTheBitmap) {
  const struct {
    const char* name;
    int left, top, right, bottom, length;
    // Rows of the (clipped) rectangle that take the row `length` below;
    // columns left..right of the clipped rectangle.
    Rect moved;
  } cases[] = {
      {"tile of height 9 by 3", 4, 2, 12, 10, 3, {4, 2, 12, 7}},
      {"by 1", 0, 0, 31, 23, 1, {0, 0, 31, 22}},
      {"length equal to height moves nothing", 4, 2, 12, 10, 9, {}},
      {"length beyond height", 4, 2, 12, 10, 1000, {}},
      {"length 0", 4, 2, 12, 10, 0, {}},
      {"negative length", 4, 2, 12, 10, -3, {}},
      {"rectangle reaching past every edge", -10, -10, 100, 100, 3, {0, 0, 31, 20}},
      {"huge length and bounds", INT_MIN, INT_MIN, INT_MAX, INT_MAX, INT_MAX, {}},
      {"rectangle outside", 40, 2, 50, 10, 3, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WindowBitmap fresh = Marked();
    fresh.WBMBumpup(c.left, c.top, c.right, c.bottom, c.length);
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        const uint32_t want = Inside(c.moved, x, y) ? Marker(x, y + c.length) : Marker(x, y);
        ASSERT_EQ(fresh.Bitmap().ColorAt(x, y), want) << "at " << x << "," << y;
        ASSERT_EQ(fresh.Window().Pixels().ColorAt(x, y), kBackground);
      }
    }
    EXPECT_TRUE(fresh.Window().PendingDamage().empty());
  }
}

TEST(Bitmap, BumpupOfATileOfNineRowsLeavesTheBottomThreeAsTheyWere) {
  WindowBitmap wbm = Marked();
  // Tile rows 0..8 are bitmap rows 5..13.
  wbm.WBMBumpup(2, 5, 9, 13, 3);
  for (int row = 0; row < 9; ++row) {
    const int from = row < 6 ? row + 3 : row;
    EXPECT_EQ(wbm.Bitmap().ColorAt(2, 5 + row), Marker(2, 5 + from)) << "tile row " << row;
    EXPECT_EQ(wbm.Bitmap().ColorAt(9, 5 + row), Marker(9, 5 + from)) << "tile row " << row;
  }
  EXPECT_EQ(wbm.Bitmap().ColorAt(1, 5), Marker(1, 5));
  EXPECT_EQ(wbm.Bitmap().ColorAt(10, 5), Marker(10, 5));
  EXPECT_EQ(wbm.Bitmap().ColorAt(2, 4), Marker(2, 4));
}

// Copies from the bitmap to the window (the streaming copy of the newest rows
// too): the clipped rectangle is copied to the same place and is exactly the
// damage added.
TEST(Window, BitBltAndRepaintCopyTheClippedRectangleAndDamageIt) {
  using Op = std::function<void(WindowBitmap&, Rect)>;
  const struct {
    const char* name;
    Op op;
  } ops[] = {
      {"WBMBitBlt",
       [](WindowBitmap& b, Rect r) { b.WBMBitBlt(b.Window(), r.left, r.top, r.right, r.bottom); }},
      {"Repaint", [](WindowBitmap& b, Rect r) { b.Repaint(b.Window(), r); }},
      {"WBMStreamBlt",
       [](WindowBitmap& b, Rect r) {
         b.WBMStreamBlt(b.Window(), r.left, r.top, r.right, r.bottom);
       }},
  };
  const struct {
    Rect arg;
    Rect copied;
  } cases[] = {
      {{3, 4, 10, 8}, {3, 4, 10, 8}},
      {{5, 5, 5, 5}, {5, 5, 5, 5}},
      // Rows that begin and end within cache lines and cover whole ones.
      {{1, 2, 30, 4}, {1, 2, 30, 4}},
      {{0, 0, 16, 0}, {0, 0, 16, 0}},
      {{-4, 20, 2, 40}, {0, 20, 2, 23}},
      {{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, {0, 0, kW - 1, kH - 1}},
      {{10, 10, 9, 20}, {}},
      {{kW, 0, kW + 5, 5}, {}},
  };
  for (const auto& op : ops) {
    for (const auto& c : cases) {
      SCOPED_TRACE(::testing::Message() << op.name << " " << c.arg.left << "," << c.arg.top << ","
                                        << c.arg.right << "," << c.arg.bottom);
      WindowBitmap fresh = Marked();
      op.op(fresh, c.arg);
      for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
          const uint32_t want = Inside(c.copied, x, y) ? Marker(x, y) : kBackground;
          ASSERT_EQ(fresh.Window().Pixels().ColorAt(x, y), want) << "at " << x << "," << y;
        }
      }
      EXPECT_EQ(fresh.Window().TakeDamage(), Only(c.copied));
    }
  }
}

TEST(Window, RepaintRestoresACoveredPartExactly) {
  WindowBitmap wbm = Marked();
  wbm.WBMBitBlt(wbm.Window(), 0, 0, kW - 1, kH - 1);
  // Another window lies over part of ours and leaves its picture behind.
  wbm.Window().Pixels().Fill({6, 3, 20, 15}, 0x777777);
  wbm.Window().TakeDamage();
  wbm.Repaint(wbm.Window(), {6, 3, 20, 15});
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x)
      ASSERT_EQ(wbm.Window().Pixels().ColorAt(x, y), Marker(x, y)) << "at " << x << "," << y;
  }
  EXPECT_EQ(wbm.Window().TakeDamage(), (std::vector<Rect>{{6, 3, 20, 15}}));
}

TEST(Window, WireBltShowsEachRowTwiceAsHigh) {
  const struct {
    const char* name;
    int left, top, right, num;
    // Window rows top..bottom of columns left..right show bitmap row
    // top + (y - top) / 2, with the call's own top.
    Rect shown;
  } cases[] = {
      {"one row", 4, 10, 12, 1, {4, 10, 12, 11}},
      {"two rows", 4, 10, 12, 2, {4, 10, 12, 13}},
      {"last bitmap row: its second copy falls off",
       0,
       kH - 1,
       kW - 1,
       1,
       {0, kH - 1, kW - 1, kH - 1}},
      {"strip taller than the window", 0, 20, 40, 10, {0, 20, kW - 1, kH - 1}},
      // Window rows -2 .. 3; rows 0 and 1 would show bitmap row -1.
      {"starting above the window", 2, -2, 5, 3, {2, 2, 5, 3}},
      {"num 0", 4, 10, 12, 0, {}},
      {"negative num", 4, 10, 12, -1, {}},
      {"huge num", 4, 10, 12, INT_MAX, {4, 10, 12, kH - 1}},
      {"huge extent", INT_MIN, INT_MIN, INT_MAX, INT_MAX, {}},
      {"left of the window", -20, 5, -1, 1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WindowBitmap fresh = Marked();
    fresh.WBMWireBlt(fresh.Window(), c.left, c.top, c.right, c.num);
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        const int64_t src = c.top + (static_cast<int64_t>(y) - c.top) / 2;
        const uint32_t want =
            Inside(c.shown, x, y) ? Marker(x, static_cast<int>(src)) : kBackground;
        ASSERT_EQ(fresh.Window().Pixels().ColorAt(x, y), want) << "at " << x << "," << y;
      }
    }
    EXPECT_EQ(fresh.Window().TakeDamage(), Only(c.shown));
    // The bitmap itself is never changed by showing it.
    EXPECT_EQ(fresh.Bitmap().ColorAt(4, 11), Marker(4, 11));
  }
}

std::vector<std::pair<int, int>> Diagonal(int n) {
  std::vector<std::pair<int, int>> pts;
  for (int i = 0; i < n; ++i) pts.emplace_back(i, i);
  return pts;
}

// Outlines and lines land in both rasters in the pen colour.
class Lines : public ::testing::Test {
 protected:
  Lines() : wbm(kW, kH, kBackground) { wbm.Window().TakeDamage(); }
  std::vector<std::pair<int, int>> Drawn(const Raster& r, uint32_t color) const {
    std::vector<std::pair<int, int>> pts;
    for (int y = 0; y < r.Height(); ++y) {
      for (int x = 0; x < r.Width(); ++x) {
        if (r.ColorAt(x, y) == color) pts.emplace_back(x, y);
      }
    }
    return pts;
  }
  // Every pixel of the window is either inside one damage rectangle or
  // still shows the background.
  void ExpectDamageCovers(const std::vector<Rect>& damage) const {
    const Raster& r = wbm.Window().Pixels();
    for (int y = 0; y < r.Height(); ++y) {
      for (int x = 0; x < r.Width(); ++x) {
        if (r.ColorAt(x, y) == kBackground) continue;
        bool covered = false;
        for (const Rect& d : damage)
          covered |= x >= d.left && x <= d.right && y >= d.top && y <= d.bottom;
        EXPECT_TRUE(covered) << "changed pixel " << x << "," << y << " not damaged";
      }
    }
  }
  WindowBitmap wbm;
};

TEST_F(Lines, PutRectangleDrawsTheClosedOutlineWithItsCorners) {
  const struct {
    const char* name;
    int x0, y0, x1, y1;
    Rect outline;  // the visible outline is the border of this rectangle
  } cases[] = {
      {"plain", 2, 3, 9, 7, {2, 3, 9, 7}},
      {"corners given the other way round", 9, 7, 2, 3, {2, 3, 9, 7}},
      {"one pixel wide", 5, 2, 5, 8, {5, 2, 5, 8}},
      {"one pixel high", 3, 4, 12, 4, {3, 4, 12, 4}},
      {"reaching past the top left", -3, -2, 4, 5, {-3, -2, 4, 5}},
      {"around the whole raster", -1, -1, kW, kH, {-1, -1, kW, kH}},
      {"far outside", -1000000, -1000000, -999990, -999990, {-1000000, -1000000, -999990, -999990}},
  };
  constexpr uint32_t kPen = 0x808080;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WindowBitmap fresh(kW, kH, kBackground);
    fresh.Window().TakeDamage();
    fresh.PutRectangle(fresh.Window(), c.x0, c.y0, c.x1, c.y1, kPen);
    std::vector<std::pair<int, int>> want;
    const Rect o = c.outline;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        const bool on_border = x >= o.left && x <= o.right && y >= o.top && y <= o.bottom &&
                               (x == o.left || x == o.right || y == o.top || y == o.bottom);
        if (on_border) want.emplace_back(x, y);
      }
    }
    EXPECT_EQ(Drawn(fresh.Bitmap(), kPen), want);
    EXPECT_EQ(Drawn(fresh.Window().Pixels(), kPen), want);
    const std::vector<Rect> damage = fresh.Window().TakeDamage();
    if (want.empty()) {
      EXPECT_TRUE(damage.empty());
    }
    // Each damage rectangle holds outline pixels only, and together they hold all.
    size_t area = 0;
    for (const Rect& d : damage) {
      for (int y = d.top; y <= d.bottom; ++y) {
        for (int x = d.left; x <= d.right; ++x) {
          EXPECT_EQ(fresh.Window().Pixels().ColorAt(x, y), kPen) << "damaged " << x << "," << y;
          ++area;
        }
      }
    }
    EXPECT_GE(area, want.size());
  }
}

TEST_F(Lines, PenRestoredAfterPutRectangle) {
  wbm.Getpen(wbm.Window(), 0, 1, 0x00FF00);
  wbm.PutRectangle(wbm.Window(), 1, 1, 4, 4, 0x0000FF);
  wbm.WBMMoveTo(wbm.Window(), 10, 10);
  wbm.WBMLineTo(wbm.Window(), 13, 10);
  wbm.Discardpen(wbm.Window());
  EXPECT_EQ(wbm.Bitmap().ColorAt(1, 1), 0x0000FFu);
  EXPECT_EQ(wbm.Bitmap().ColorAt(10, 10), 0x00FF00u);
}

TEST_F(Lines, LineToLeavesOutItsEndPointAndMovesThePen) {
  const struct {
    const char* name;
    int x0, y0, x1, y1;
    std::vector<std::pair<int, int>> pixels;  // in raster order
  } cases[] = {
      {"horizontal", 2, 3, 6, 3, {{2, 3}, {3, 3}, {4, 3}, {5, 3}}},
      {"leftward", 6, 3, 2, 3, {{3, 3}, {4, 3}, {5, 3}, {6, 3}}},
      {"vertical upward", 4, 9, 4, 6, {{4, 7}, {4, 8}, {4, 9}}},
      {"diagonal", 1, 1, 4, 4, {{1, 1}, {2, 2}, {3, 3}}},
      {"shallow, halves away from the start", 0, 0, 4, 2, {{0, 0}, {1, 1}, {2, 1}, {3, 2}}},
      {"zero length", 5, 5, 5, 5, {}},
      {"from far left into the raster", -1000000000, 2, 3, 2, {{0, 2}, {1, 2}, {2, 2}}},
      {"from far away on a slope", -2000000000, -2000000000, 2, 2, {{0, 0}, {1, 1}}},
      {"entirely outside", -50, -50, -10, 40, {}},
      {"extreme ends of the diagonal", INT_MIN, INT_MIN, INT_MAX, INT_MAX, Diagonal(kH)},
  };
  constexpr uint32_t kPen = 0xFFFFFF;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WindowBitmap fresh(kW, kH, kBackground);
    fresh.Window().TakeDamage();
    fresh.Getpen(fresh.Window(), 0, 1, kPen);
    fresh.WBMMoveTo(fresh.Window(), c.x0, c.y0);
    fresh.WBMLineTo(fresh.Window(), c.x1, c.y1);
    EXPECT_EQ(Drawn(fresh.Bitmap(), kPen), c.pixels);
    EXPECT_EQ(Drawn(fresh.Window().Pixels(), kPen), c.pixels);
    ExpectDamageCovers(fresh.Window().TakeDamage());
    fresh.Discardpen(fresh.Window());
  }
  // The next line starts where the last one ended.
  wbm.Getpen(wbm.Window(), 0, 1, kPen);
  wbm.WBMMoveTo(wbm.Window(), 1, 1);
  wbm.WBMLineTo(wbm.Window(), 3, 1);
  wbm.WBMLineTo(wbm.Window(), 3, 3);
  EXPECT_EQ(Drawn(wbm.Bitmap(), kPen),
            (std::vector<std::pair<int, int>>{{1, 1}, {2, 1}, {3, 1}, {3, 2}}));
}

TEST_F(Lines, SteepLineHasOnePixelPerRow) {
  wbm.Getpen(wbm.Window(), 0, 1, 0xFFFFFF);
  wbm.WBMMoveTo(wbm.Window(), 3, 0);
  wbm.WBMLineTo(wbm.Window(), 7, 20);
  const auto pts = Drawn(wbm.Bitmap(), 0xFFFFFF);
  ASSERT_EQ(pts.size(), 20u);
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(pts[i].second, i);
    // Nearest column to the true line 3 + 4*y/20.
    EXPECT_EQ(pts[i].first, 3 + (2 * i * 4 + 20) / 40);
  }
}

TEST(Damage, ClippedMergedAndReplacedByAFullSurface) {
  WindowBitmap wbm(100, 50, 0);
  WindowSurface& w = wbm.Window();
  w.TakeDamage();

  w.Damage({-10, -10, 5, 5});
  w.Damage({200, 0, 300, 10});  // outside
  w.Damage({10, 10, 9, 20});    // empty
  EXPECT_EQ(w.TakeDamage(), (std::vector<Rect>{{0, 0, 5, 5}}));

  // A rectangle inside one already damaged adds nothing; one that covers
  // others absorbs them; stacked strips of the same width join.
  w.Damage({10, 10, 40, 20});
  w.Damage({12, 12, 20, 15});
  w.Damage({60, 30, 70, 31});
  w.Damage({60, 32, 70, 33});
  w.Damage({5, 5, 45, 25});
  EXPECT_EQ(w.TakeDamage(), (std::vector<Rect>{{60, 30, 70, 33}, {5, 5, 45, 25}}));

  // A full-surface rectangle replaces the list.
  w.Damage({1, 1, 2, 2});
  w.Damage({80, 40, 82, 41});
  w.Damage({-5, -5, 500, 500});
  EXPECT_EQ(w.TakeDamage(), (std::vector<Rect>{{0, 0, 99, 49}}));
  w.Damage({0, 0, 99, 49});
  w.Damage({3, 3, 4, 4});
  EXPECT_EQ(w.TakeDamage(), (std::vector<Rect>{{0, 0, 99, 49}}));

  // Many scattered rectangles end as one that bounds them all.
  for (int i = 0; i < 20; ++i) w.Damage({i * 4, i * 2, i * 4 + 1, i * 2});
  const std::vector<Rect> many = w.TakeDamage();
  ASSERT_FALSE(many.empty());
  EXPECT_LE(many.size(), 20u);
  for (int i = 0; i < 20; ++i) {
    bool covered = false;
    for (const Rect& d : many)
      covered |= d.left <= i * 4 && d.right >= i * 4 + 1 && d.top <= i * 2 && d.bottom >= i * 2;
    EXPECT_TRUE(covered) << i;
  }
  EXPECT_TRUE(w.TakeDamage().empty());
}

// --- Rings -------------------------------------------------------------------

// Every logical pixel of both rasters of a and b agrees.
::testing::AssertionResult SamePicture(const WindowBitmap& a, const WindowBitmap& b) {
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      if (a.Bitmap().ColorAt(x, y) != b.Bitmap().ColorAt(x, y)) {
        return ::testing::AssertionFailure() << "bitmap at " << x << "," << y;
      }
      if (a.Window().Pixels().ColorAt(x, y) != b.Window().Pixels().ColorAt(x, y)) {
        return ::testing::AssertionFailure() << "window at " << x << "," << y;
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// A row of n pixels at (x, y) in colours of its own, as a CA draws one.
void DrawRowAt(WindowBitmap& wbm, int x, int y, int n, uint32_t seed) {
  uint32_t* row = wbm.PaintRow(x, y, n);
  for (int i = 0; i < n; ++i) row[i] = PixelFromColor(seed * 977u + static_cast<uint32_t>(i));
}

TEST(Rings, ScrollUpGivesThePictureOfBumpup) {
  const struct {
    const char* name;
    Rect tile;
    int length;
    bool ring;  // whether the scroll turns a ring
  } cases[] = {
      {"nine rows", {2, 3, 20, 11}, 3, true},
      {"six rows, twice the scroll", {0, 0, kW - 1, 5}, 3, true},
      {"five rows: pixels moved", {2, 3, 20, 7}, 3, false},
      {"reaching past the bitmap: pixels moved", {20, 10, kW + 5, 21}, 3, false},
      {"scroll by one", {5, 12, 9, kH - 1}, 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WindowBitmap rings = Marked();
    WindowBitmap plain = Marked();
    const Rect& t = c.tile;
    const int right = std::min(t.right, kW - 1);
    for (int step = 0; step < 40; ++step) {
      rings.ScrollUp(t.left, t.top, t.right, t.bottom, c.length);
      plain.WBMBumpup(t.left, t.top, t.right, t.bottom, c.length);
      EXPECT_EQ(rings.Bitmap().Rings().size(), c.ring ? 1u : 0u);
      for (int k = 0; k < c.length; k += 2) {
        const int y = t.bottom - c.length + 1 + k;
        DrawRowAt(rings, t.left, y, right - t.left + 1, static_cast<uint32_t>(step * 8 + k));
        DrawRowAt(plain, t.left, y, right - t.left + 1, static_cast<uint32_t>(step * 8 + k));
      }
      if (step % 3 == 2) {
        rings.WBMBitBlt(rings.Window(), 0, 0, kW - 1, kH - 1);
        plain.WBMBitBlt(plain.Window(), 0, 0, kW - 1, kH - 1);
      }
      ASSERT_TRUE(SamePicture(rings, plain)) << "step " << step;
    }
  }
}

// Every logical pixel of the two windows agrees; the bitmaps are not looked
// at, as a look makes the copies a scroll still owes.
::testing::AssertionResult SameWindow(const WindowBitmap& a, const WindowBitmap& b) {
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      if (a.Window().Pixels().ColorAt(x, y) != b.Window().Pixels().ColorAt(x, y)) {
        return ::testing::AssertionFailure() << "window at " << x << "," << y;
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// After a scroll the tile draws its bottom rows one by one. Whatever happens
// at any point of that, to the rows still owed or to those they copy, the
// picture is the one of pixels moved at once.
TEST(Rings, TheRowsAScrollUncoversShowTheSameToEveryOperation) {
  static constexpr Rect kTile{2, 3, 20, 11};
  constexpr int kLength = 3;
  constexpr int kCells = kTile.right - kTile.left + 1;
  constexpr uint32_t kDot = PixelFromColor(0xABCDEF);
  // The operation, given whether the bitmap scrolls by rings.
  const struct {
    const char* name;
    std::function<void(WindowBitmap&, bool)> run;
  } cases[] = {
      {"nothing", [](WindowBitmap&, bool) {}},
      {"present", [](WindowBitmap& w, bool) { w.WBMBitBlt(w.Window(), 0, 0, kW - 1, kH - 1); }},
      {"present of the tile streamed",
       [](WindowBitmap& w, bool) {
         w.WBMStreamBlt(w.Window(), kTile.left, kTile.top, kTile.right, kTile.bottom);
       }},
      {"present of a few rows",
       [](WindowBitmap& w, bool) { w.WBMBitBlt(w.Window(), 0, 9, kW - 1, 10); }},
      {"repaint",
       [](WindowBitmap& w, bool) {
         w.Repaint(w.Window(), {0, 0, kW - 1, kH - 1});
       }},
      {"part of the bottom row drawn",
       [](WindowBitmap& w, bool) { DrawRowAt(w, kTile.left + 3, kTile.bottom, 5, 71); }},
      {"a row the bottom rows copy drawn",
       [](WindowBitmap& w, bool) { DrawRowAt(w, kTile.left, kTile.bottom - 4, kCells, 72); }},
      {"a pixel of a row the bottom rows copy",
       [](WindowBitmap& w, bool) { w.WBMOnlyPutPixel(5, kTile.bottom - kLength, 0x0F0F0F); }},
      {"part of a bottom row traced",
       [](WindowBitmap& w, bool) {
         uint32_t* row = w.TraceRow(kTile.left + 1, kTile.bottom - 1, 2);
         row[0] = kDot;
       }},
      {"a dot on a bottom row", [](WindowBitmap& w, bool) { w.PlotDot(7, kTile.bottom, kDot); }},
      {"a row drawn across the tile's edge",
       [](WindowBitmap& w, bool) { DrawRowAt(w, 0, kTile.bottom, kW, 73); }},
      {"a wire line", [](WindowBitmap& w, bool) { w.WBMWireBlt(w.Window(), 0, 9, kW - 1, 1); }},
      {"a frame",
       [](WindowBitmap& w, bool) { w.PutRectangle(w.Window(), 1, 6, 15, kTile.bottom, 0x00FF00); }},
      {"part cleared", [](WindowBitmap& w, bool) { w.ClearSection(4, 8, 9, kTile.bottom); }},
      {"cleared",
       [](WindowBitmap& w, bool) {
         w.Clear({0, 0, kW - 1, kH - 1}, 0x445566);
       }},
      {"cleared, the window in part",
       [](WindowBitmap& w, bool) {
         w.Clear({0, 0, 10, 10}, 0x445566);
       }},
      {"pixels moved",
       [](WindowBitmap& w, bool) {
         w.WBMBumpup(kTile.left, kTile.top, kTile.right, kTile.bottom, 2);
       }},
      {"another scroll",
       [](WindowBitmap& w, bool rings) {
         if (rings) {
           w.ScrollUp(kTile.left, kTile.top, kTile.right, kTile.bottom, kLength);
         } else {
           w.WBMBumpup(kTile.left, kTile.top, kTile.right, kTile.bottom, kLength);
         }
       }},
  };
  for (const auto& c : cases) {
    for (int look = 0; look < 4 * 2; ++look) {
      // Bottom rows drawn before the operation, and whether a present shows
      // the owed rows before the rest are drawn.
      const int drawn = look / 2;
      const bool shown_between = look % 2 == 1;
      SCOPED_TRACE(std::string(c.name) + ", bottom rows drawn: " + std::to_string(drawn) +
                   (shown_between ? ", then a present" : ""));
      WindowBitmap rings = Marked();
      WindowBitmap plain = Marked();
      auto both = [&](const std::function<void(WindowBitmap&, bool)>& f) {
        f(rings, true);
        f(plain, false);
      };
      auto draw_bottom = [&](int from, int to, uint32_t seed) {
        for (int k = from; k < to; ++k) {
          const int y = kTile.bottom - kLength + 1 + k;
          both([&](WindowBitmap& w, bool) { DrawRowAt(w, kTile.left, y, kCells, seed + k); });
        }
      };
      // Scrolls enough that the ring's rows wrap, each fully drawn and shown.
      for (int scroll = 0; scroll <= 4; ++scroll) {
        both(cases[std::size(cases) - 1].run);
        draw_bottom(0, scroll < 4 ? kLength : drawn, static_cast<uint32_t>(scroll * 8));
        if (scroll < 4) {
          both([](WindowBitmap& w, bool) { w.WBMBitBlt(w.Window(), 0, 0, kW - 1, kH - 1); });
        }
      }
      ASSERT_TRUE(rings.Window().Pixels().Rings().size() == 1u);
      both(c.run);
      ASSERT_TRUE(SameWindow(rings, plain)) << "after the operation";
      if (shown_between) {
        both([](WindowBitmap& w, bool) { w.WBMBitBlt(w.Window(), 0, 0, kW - 1, kH - 1); });
        ASSERT_TRUE(SameWindow(rings, plain)) << "at the present after the operation";
      }
      draw_bottom(drawn, kLength, 90);
      ASSERT_TRUE(SameWindow(rings, plain)) << "after the rest was drawn";
      both([](WindowBitmap& w, bool) { w.WBMBitBlt(w.Window(), 0, 0, kW - 1, kH - 1); });
      ASSERT_TRUE(SamePicture(rings, plain)) << "after the next present";
    }
  }
}

// The painter's pieces of a rectangle cover it once, each found where the
// ring keeps its rows.
TEST(Rings, PiecesFindEveryPixelOfARectangleOnce) {
  WindowBitmap wbm = Marked();
  wbm.ScrollUp(2, 3, 12, 14, 3);
  wbm.ScrollUp(2, 3, 12, 14, 3);
  wbm.ScrollUp(16, 0, 30, 8, 2);
  wbm.WBMBitBlt(wbm.Window(), 0, 0, kW - 1, kH - 1);
  ASSERT_EQ(wbm.Window().Pixels().Rings().size(), 2u);
  const Raster& window = wbm.Window().Pixels();
  for (const Rect want : {Rect{0, 0, kW - 1, kH - 1}, Rect{4, 5, 20, 9}, Rect{3, 13, 3, 13}}) {
    std::vector<int> seen(kW * kH, 0);
    for (const Raster::Piece& p : window.Pieces(want)) {
      for (int y = p.shown.top; y <= p.shown.bottom; ++y) {
        for (int x = p.shown.left; x <= p.shown.right; ++x) {
          ++seen[y * kW + x];
          ASSERT_EQ(window.Row(p.source_top + (y - p.shown.top))[x],
                    PixelFromColor(wbm.Bitmap().ColorAt(x, y)))
              << x << "," << y;
        }
      }
    }
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) ASSERT_EQ(seen[y * kW + x], Inside(want, x, y) ? 1 : 0);
    }
  }
}

TEST(Rings, APresentThroughPartOfARingTurnsItBack) {
  WindowBitmap wbm = Marked();
  wbm.ScrollUp(2, 3, 12, 14, 3);
  wbm.WBMBitBlt(wbm.Window(), 0, 5, kW - 1, 6);
  EXPECT_TRUE(wbm.Bitmap().Rings().empty());
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const uint32_t want = y == 5 || y == 6 ? wbm.Bitmap().ColorAt(x, y) : kBackground;
      ASSERT_EQ(wbm.Window().Pixels().ColorAt(x, y), want) << x << "," << y;
    }
  }
}

// A present copies what was drawn since the last one; a repaint copies its
// whole rectangle, as the window's pixels may have been lost there.
TEST(Rings, PresentCopiesWhatWasDrawnRepaintEverything) {
  const struct {
    const char* name;
    bool repaint;
  } cases[] = {{"present", false}, {"repaint", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WindowBitmap wbm = Marked();
    wbm.WBMBitBlt(wbm.Window(), 0, 0, kW - 1, kH - 1);
    wbm.Window().Pixels().Fill({0, 0, 3, 3}, 0x777777);
    DrawRowAt(wbm, 4, 10, 8, 5);
    wbm.Window().TakeDamage();
    if (c.repaint) {
      wbm.Repaint(wbm.Window(), {0, 0, kW - 1, kH - 1});
    } else {
      wbm.WBMBitBlt(wbm.Window(), 0, 0, kW - 1, kH - 1);
    }
    EXPECT_EQ(wbm.Window().Pixels().ColorAt(6, 10), wbm.Bitmap().ColorAt(6, 10));
    EXPECT_EQ(wbm.Window().Pixels().ColorAt(1, 1), c.repaint ? Marker(1, 1) : 0x777777u);
    EXPECT_EQ(wbm.Window().TakeDamage(),
              c.repaint ? Only({0, 0, kW - 1, kH - 1}) : Only({4, 10, 11, 10}));
  }
}

// Runs drawn on one row, more of them than are kept apart, and a present of
// part of the row: what was drawn inside it is shown, what lies outside
// waits for the next present, and the gaps between runs show the bitmap's
// pixels, unchanged.
TEST(Rings, APresentShowsTheRunsOfARowHoweverMany) {
  const struct {
    const char* name;
    int runs;
  } cases[] = {{"a few runs", 3}, {"more runs than are kept apart", 12}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WindowBitmap wbm = Marked();
    wbm.WBMBitBlt(wbm.Window(), 0, 0, kW - 1, kH - 1);
    wbm.Window().TakeDamage();
    for (int k = 0; k < c.runs; ++k) DrawRowAt(wbm, 9 + 2 * k, 7, 1, static_cast<uint32_t>(k));
    DrawRowAt(wbm, 0, 9, kW, 40);
    wbm.WBMBitBlt(wbm.Window(), 8, 0, 21, 8);
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        const bool shown = y < 7 || y > 9 || (y == 7 && x >= 8 && x <= 21);
        const uint32_t want = shown ? wbm.Bitmap().ColorAt(x, y) : Marker(x, y);
        ASSERT_EQ(wbm.Window().Pixels().ColorAt(x, y), want) << x << "," << y;
      }
    }
    const std::vector<Rect> damage = wbm.Window().TakeDamage();
    ASSERT_EQ(damage.size(), 1u);
    const int last_shown = std::min(9 + 2 * (c.runs - 1), 21);
    EXPECT_TRUE(Inside(damage[0], 9, 7) && Inside(damage[0], last_shown, 7)) << "the runs shown";
    EXPECT_FALSE(Inside(damage[0], 8, 7) || Inside(damage[0], 10, 9)) << "nothing else";
    wbm.WBMBitBlt(wbm.Window(), 0, 0, kW - 1, kH - 1);
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        ASSERT_EQ(wbm.Window().Pixels().ColorAt(x, y), wbm.Bitmap().ColorAt(x, y)) << x << "," << y;
      }
    }
  }
}

// What an earlier layout left behind is shown once and then forgotten: a
// present copies again only what was drawn since, whether the leftover was
// the part of the bitmap beyond a smaller window (Clear) or a run reaching
// past an earlier present's rectangle, and the tiles' rings are gone.
TEST(Rings, NothingOfAnEarlierLayoutIsCopiedAgain) {
  const Rect client{0, 0, kW - 3, kH - 1};
  const struct {
    const char* name;
    bool relayout;  // the window cleared for a new layout, not presented
    std::function<void(WindowBitmap&)> leave;
  } cases[] = {
      {"a smaller window before", true,
       [](WindowBitmap& wbm) {
         wbm.Clear({0, 0, 9, 9}, 0);
         wbm.ScrollUp(1, 1, 8, 8, 3);
         DrawRowAt(wbm, 1, 8, 8, 1);
       }},
      {"runs past the last present", false,
       [&client](WindowBitmap& wbm) {
         for (int y = 0; y < kH; ++y) DrawRowAt(wbm, 0, y, kW, static_cast<uint32_t>(y));
         wbm.WBMBitBlt(wbm.Window(), client.left, client.top, client.right, client.bottom);
         wbm.WBMBitBlt(wbm.Window(), 0, 0, kW - 1, 2);
       }},
      {"a run past both sides of the present", false,
       [](WindowBitmap& wbm) {
         DrawRowAt(wbm, 0, 5, kW, 3);
         wbm.WBMBitBlt(wbm.Window(), 4, 0, 20, kH - 1);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WindowBitmap wbm = Marked();
    c.leave(wbm);
    if (c.relayout) {
      wbm.Clear(client, 0);
      EXPECT_TRUE(wbm.Bitmap().Rings().empty());
      EXPECT_TRUE(wbm.Window().Pixels().Rings().empty());
    } else {
      wbm.WBMBitBlt(wbm.Window(), client.left, client.top, client.right, client.bottom);
    }
    wbm.Window().TakeDamage();
    DrawRowAt(wbm, 6, 5, 3, 9);
    wbm.WBMBitBlt(wbm.Window(), client.left, client.top, client.right, client.bottom);
    EXPECT_EQ(wbm.Window().TakeDamage(), Only({6, 5, 8, 5}));
    for (int y = client.top; y <= client.bottom; ++y) {
      for (int x = client.left; x <= client.right; ++x) {
        ASSERT_EQ(wbm.Window().Pixels().ColorAt(x, y), wbm.Bitmap().ColorAt(x, y)) << x << "," << y;
      }
    }
    // What lies beyond the window still reaches it once it is shown.
    wbm.WBMBitBlt(wbm.Window(), 0, 0, kW - 1, kH - 1);
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        ASSERT_EQ(wbm.Window().Pixels().ColorAt(x, y), wbm.Bitmap().ColorAt(x, y)) << x << "," << y;
      }
    }
  }
}

// A repaint shows a wire line stretched as the line drew it, until another
// write of the window (a present, a clear, a frame's line) takes its place.
TEST(Window, ARepaintKeepsTheWireLinesStretchedUntilTheirPlaceIsWritten) {
  const struct {
    const char* name;
    std::function<void(WindowBitmap&)> write;
    bool stays;
  } cases[] = {
      {"nothing else", [](WindowBitmap&) {}, true},
      {"a present", [](WindowBitmap& w) { w.WBMBitBlt(w.Window(), 0, 0, kW - 1, kH - 1); }, false},
      {"a clear",
       [](WindowBitmap& w) {
         w.Clear({0, 0, kW - 1, kH - 1}, 0x445566);
       },
       false},
      {"a line across",
       [](WindowBitmap& w) { w.PutRectangle(w.Window(), 0, 9, kW - 1, 12, 0xFFFFFF); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WindowBitmap wbm = Marked();
    wbm.Repaint(wbm.Window(), {0, 0, kW - 1, kH - 1});
    DrawRowAt(wbm, 4, 8, 10, 7);
    wbm.WBMWireBlt(wbm.Window(), 4, 8, 13, 1);
    c.write(wbm);
    const std::vector<uint32_t> before = [&] {
      std::vector<uint32_t> p;
      for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) p.push_back(wbm.Window().Pixels().ColorAt(x, y));
      }
      return p;
    }();
    wbm.Repaint(wbm.Window(), {0, 0, kW - 1, kH - 1});
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        const bool stretched = c.stays && y == 9 && x >= 4 && x <= 13;
        const uint32_t want = stretched ? wbm.Bitmap().ColorAt(x, 8) : wbm.Bitmap().ColorAt(x, y);
        ASSERT_EQ(wbm.Window().Pixels().ColorAt(x, y), want) << x << "," << y;
        if (c.stays) {
          ASSERT_EQ(wbm.Window().Pixels().ColorAt(x, y), before[y * kW + x]);
        }
      }
    }
  }
}

// A graph's dots reach the window at the present whose rectangle holds them,
// in a ring where the ring keeps the row, and all of them once there are
// too many to keep one by one; the damage is the dots' bounding rectangle.
TEST(Dots, APresentShowsTheDotsInsideItsRectangle) {
  const struct {
    const char* name;
    bool ring;  // the dots' rows turned in a ring first
    int extra;  // dots plotted over and over at (1, 1) before the others
  } cases[] = {
      {"plain rows", false, 0},
      {"in a ring", true, 0},
      {"more than are kept one by one", false, 70000},
  };
  constexpr uint32_t kDot = PixelFromColor(0xABCDEF);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WindowBitmap wbm = Marked();
    if (c.ring) wbm.ScrollUp(0, 0, 12, 12, 5);
    wbm.WBMBitBlt(wbm.Window(), 0, 0, kW - 1, kH - 1);
    wbm.Window().TakeDamage();
    const uint32_t shown_at_9_2 = wbm.Window().Pixels().ColorAt(9, 2);
    for (int k = 0; k < c.extra; ++k) wbm.PlotDot(1, 1, kDot);
    wbm.PlotDot(3, 4, kDot);
    wbm.PlotDot(9, 2, kDot);
    wbm.PlotDot(20, 15, kDot);
    wbm.PlotDot(kW, 3, kDot);  // outside: ignored
    wbm.PlotDot(5, -1, kDot);
    EXPECT_EQ(wbm.Bitmap().ColorAt(9, 2), 0xABCDEFu);
    EXPECT_EQ(wbm.Window().Pixels().ColorAt(9, 2), shown_at_9_2) << "before the present";
    wbm.WBMBitBlt(wbm.Window(), 0, 0, 12, 12);
    EXPECT_EQ(wbm.Window().Pixels().ColorAt(3, 4), 0xABCDEFu);
    EXPECT_EQ(wbm.Window().Pixels().ColorAt(9, 2), 0xABCDEFu);
    if (c.extra == 0) {
      EXPECT_EQ(wbm.Window().Pixels().ColorAt(20, 15), Marker(20, 15)) << "outside the present";
      EXPECT_EQ(wbm.Window().TakeDamage(), Only({3, 2, 9, 4}));
    }
    wbm.WBMBitBlt(wbm.Window(), 0, 0, kW - 1, kH - 1);
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        ASSERT_EQ(wbm.Window().Pixels().ColorAt(x, y), wbm.Bitmap().ColorAt(x, y)) << x << "," << y;
      }
    }
  }
}

// Dots may go into both rasters only inside the area of the present said to
// follow, away from rings, and only until a present comes.
TEST(Dots, BothRastersOnlyInsideTheExpectedPresent) {
  const struct {
    const char* name;
    std::function<void(WindowBitmap&)> before;  // after ExpectPresent({2, 2, 20, 15})
    Rect tile;
    bool both;
  } cases[] = {
      {"inside", [](WindowBitmap&) {}, {4, 3, 12, 9}, true},
      {"the whole area", [](WindowBitmap&) {}, {2, 2, 20, 15}, true},
      {"partly outside", [](WindowBitmap&) {}, {4, 3, 21, 9}, false},
      {"outside", [](WindowBitmap&) {}, {22, 3, 30, 9}, false},
      {"after a present",
       [](WindowBitmap& w) { w.WBMBitBlt(w.Window(), 0, 0, 1, 1); },
       {4, 3, 12, 9},
       false},
      {"after a repaint",
       [](WindowBitmap& w) {
         w.Repaint(w.Window(), {0, 0, 1, 1});
       },
       {4, 3, 12, 9},
       false},
      {"a ring over it",
       [](WindowBitmap& w) { w.ScrollUp(10, 8, 14, 14, 2); },
       {4, 3, 12, 9},
       false},
      {"a ring beside it",
       [](WindowBitmap& w) { w.ScrollUp(14, 8, 18, 14, 2); },
       {4, 3, 12, 9},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WindowBitmap wbm = Marked();
    wbm.ExpectPresent({2, 2, 20, 15});
    c.before(wbm);
    const DotRasters both = wbm.DotsInBoth(c.tile);
    EXPECT_EQ(both.bitmap != nullptr, c.both);
    EXPECT_EQ(both.window != nullptr, c.both);
    if (!c.both) continue;
    EXPECT_EQ(both.stride, kW);
    EXPECT_EQ(both.height, kH);
    EXPECT_EQ(both.bitmap + 5 * both.stride + 7, wbm.Bitmap().At(7, 5));
    EXPECT_EQ(both.window + 5 * both.stride + 7, wbm.Window().Pixels().At(7, 5));
  }
  WindowBitmap wbm = Marked();
  EXPECT_EQ(wbm.DotsInBoth({4, 3, 12, 9}).bitmap, nullptr) << "no present expected";
  // A tile reaching past the rasters counts by its part inside them.
  wbm.ExpectPresent({0, 0, kW + 5, kH + 5});
  EXPECT_NE(wbm.DotsInBoth({kW - 4, kH - 3, kW + 2, kH + 1}).bitmap, nullptr);
}

// Dots set in both rasters are reported by the next present, in the one
// rectangle of what it changed, whatever its own rectangle and way.
TEST(Dots, ThePresentReportsTheDotsShown) {
  const struct {
    const char* name;
    bool plain;
    bool draw_row;  // a row drawn in the bitmap too
    Rect present;
    std::vector<Rect> damage;
  } cases[] = {
      {"dots alone", false, false, {0, 0, kW - 1, kH - 1}, {{3, 4, 9, 6}}},
      {"with a row drawn", false, true, {0, 0, kW - 1, kH - 1}, {{3, 4, 15, 12}}},
      {"an empty present", false, false, {5, 5, 4, 4}, {{3, 4, 9, 6}}},
      {"the plain way", true, false, {0, 0, 1, 1}, {{0, 0, 1, 1}, {3, 4, 9, 6}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WindowBitmap wbm = Marked();
    wbm.WBMBitBlt(wbm.Window(), 0, 0, kW - 1, kH - 1);
    wbm.Window().TakeDamage();
    if (c.draw_row) DrawRowAt(wbm, 10, 12, 6, 3);
    wbm.DotsShown({3, 4, 3, 6});
    wbm.DotsShown({9, 5, 9, 5});
    wbm.DotsShown({kW, 0, kW + 3, 2});  // outside: nothing
    present_whole_areas = c.plain;
    wbm.WBMBitBlt(wbm.Window(), c.present.left, c.present.top, c.present.right, c.present.bottom);
    present_whole_areas = false;
    EXPECT_EQ(wbm.Window().TakeDamage(), c.damage);
    wbm.WBMBitBlt(wbm.Window(), 0, 0, 1, 1);
    EXPECT_EQ(wbm.Window().TakeDamage(), std::vector<Rect>{}) << "reported once";
  }
}

}  // namespace
}  // namespace tivra
