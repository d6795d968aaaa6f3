// The population's layout, focus, zoom and tick, seen through the recording
// host and the window raster of a real bitmap.
#include "engine/calist.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/ca_testing.h"
#include "tests/engine/population_fixture.h"
#include "tests/support/ca_peer.h"
#include "tests/support/calist_peer.h"
#include "tests/support/test_random.h"

namespace tivra::testing {
namespace {

constexpr uint32_t kGreen = 0x00FF00;

// Returns the smallest rectangle around the non-empty ones: {1, 1, 5, 3} and {4, 2, 9, 8} give {1,
// 1, 9, 8}. With nothing to join it returns an empty Rect, which the copy tests read as "no copy".
Rect Bounds(const std::vector<Rect>& rects) {
  Rect b;
  for (const Rect& r : rects) {
    if (r.Empty()) continue;
    if (b.Empty()) {
      b = r;
    } else {
      b = {std::min(b.left, r.left), std::min(b.top, r.top), std::max(b.right, r.right),
           std::max(b.bottom, r.bottom)};
    }
  }
  return b;
}

// True when the window shows exactly the bitmap inside `r`.
bool WindowShowsBitmap(const WindowBitmap& wbm, Rect r) {
  // Both edges are inclusive, so {1, 1, 637, 478} compares columns 1 through 637.
  for (int y = r.top; y <= r.bottom; ++y) {
    for (int x = r.left; x <= r.right; ++x) {
      if (wbm.Window().Pixels().ColorAt(x, y) != wbm.Bitmap().ColorAt(x, y)) return false;
    }
  }
  return true;
}

TEST(CAlistConstruction, NewPopulationDefaults) {
  PopulationFixture f;
  const CAlist& pop = *f.pop;
  EXPECT_TRUE(pop.Ok());
  EXPECT_EQ(pop.Built(), kMaxCAs);
  EXPECT_EQ(pop.Count(), 9);
  EXPECT_EQ(pop.Countperedge(), 3);
  EXPECT_EQ(pop.Getviewmode(), kScrollUp);
  EXPECT_EQ(pop.FocusCA(), pop.GetCA(0));
  EXPECT_EQ(pop.GetSleep(), 0);
  EXPECT_EQ(pop.Getbreedflag(), 0);
  EXPECT_EQ(pop.Getbreedingsteps(), 600);
  EXPECT_FLOAT_EQ(pop.Getmutation(), 0.1f);
  // All kMaxCAs are checked, not just the nine shown: hidden CAs are also built, typed and tied to
  // the bitmap and the list from the start.
  for (int i = 0; i < kMaxCAs; ++i) {
    EXPECT_EQ(testing::CAPeer::Bitmap(*pop.GetCA(i)), &f.wbm) << i;
    EXPECT_EQ(pop.GetCA(i)->Gettype(), kWaveEquation) << i;
    EXPECT_EQ(testing::CAPeer::CalistPtr(*pop.GetCA(i)), &pop) << i;
  }
  EXPECT_TRUE(f.host.messages.empty());
}

TEST(CAlistConstruction, FailedCAStopsConstructionAndDestructsCleanly) {
  FakeHost host;
  // Twenty-one checked allocations per CA: the fifth CA's rule table fails.
  ca_fail_allocation = 4 * 21 + 1;
  {
    CAlist pop(&host, kMaxCAs, testing::Rng());
    ca_fail_allocation = 0;
    EXPECT_FALSE(pop.Ok());
    EXPECT_EQ(pop.Built(), 5);
    EXPECT_EQ(pop.GetCA(5), nullptr);
  }
  ca_fail_allocation = 0;
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0].caption, "Memory Problems!");
  EXPECT_EQ(host.destroys, 1);
}

// One expected layout. Edges are inclusive, so horz is maxx - minx + 1, as in 209 - 1 + 1 = 209.
// When zoom is set, tile is ignored and the focus CA is examined.
struct GeometryCase {
  const char* name;
  int width, height, count;
  bool zoom;
  int tile;
  int minx, miny, maxx, maxy, horz, vert;
};

class TileGeometry : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(TileGeometry, MatchesLayout) {
  const GeometryCase& c = GetParam();
  PopulationFixture f(c.width, c.height);
  f.pop->Changecount(c.count);
  if (c.zoom) {
    f.pop->Zoom(1);
    // Zoom only changes the mode; the tile keeps its old rectangle until Locate lays it out again.
    f.pop->Locate(c.width, c.height);
  }
  const CA& ca = c.zoom ? *f.pop->FocusCA() : f.ca(c.tile);
  EXPECT_EQ(testing::CAPeer::Minx(ca), c.minx);
  EXPECT_EQ(testing::CAPeer::Miny(ca), c.miny);
  EXPECT_EQ(testing::CAPeer::Maxx(ca), c.maxx);
  EXPECT_EQ(testing::CAPeer::Maxy(ca), c.maxy);
  EXPECT_EQ(testing::CAPeer::HorzCount(ca), c.horz);
  EXPECT_EQ(testing::CAPeer::VertCount(ca), c.vert);
  // Scroll-up starts drawing three rows above the bottom of the tile.
  EXPECT_EQ(testing::CAPeer::RowNumber(ca), testing::CAPeer::Maxy(ca) - 2);
  // A layout also restarts the row ring: source 0, target 1, and past 15, the slot before 0 when
  // counting round sixteen.
  EXPECT_EQ(testing::CAPeer::Sourcerowindex(ca), 0);
  EXPECT_EQ(testing::CAPeer::Targetrowindex(ca), 1);
  EXPECT_EQ(testing::CAPeer::Pastrowindex(ca), 15);
}

// Tiles are 5 pixels apart. With nine on 640 columns the step is 209 + 5 = 214, giving left edges
// 1, 215 and 429. Heights (156, 75, 477, 297) are multiples of three, in keeping with strips of
// three rows. In the too_small case the step is just the gap, so tile 35 starts at 1 + 5 * 5 = 26
// and ends at 25, which makes its count 0.
INSTANTIATE_TEST_SUITE_P(
    Examples, TileGeometry,
    ::testing::Values(
        GeometryCase{"nine_first", 640, 480, 9, false, 0, 1, 1, 209, 156, 209, 156},
        GeometryCase{"nine_middle", 640, 480, 9, false, 4, 215, 162, 423, 317, 209, 156},
        GeometryCase{"nine_last", 640, 480, 9, false, 8, 429, 323, 637, 478, 209, 156},
        GeometryCase{"thirtysix_inner", 640, 480, 36, false, 7, 108, 81, 209, 155, 102, 75},
        GeometryCase{"thirtysix_last", 640, 480, 36, false, 35, 536, 401, 637, 475, 102, 75},
        GeometryCase{"zoomed", 640, 480, 9, true, 0, 1, 1, 638, 477, 638, 477},
        // Wider than a row buffer: clipped to W cells.
        GeometryCase{"zoomed_wider_than_rows", 5000, 300, 9, true, 0, 1, 1, W, 297, W, 297},
        // Too small for a tile: empty, never negative.
        GeometryCase{"too_small", 20, 20, 36, false, 35, 26, 26, 25, 25, 0, 0}),
    [](const auto& tp) { return std::string(tp.param.name); });

TEST(TileGeometry, MismatchedEdgeCountKeepsEveryTileInside) {
  // An experiment file may bring 5 CAs with 2 per edge: the grid grows to 3
  // per edge, leaving the last grid row partly empty.
  PopulationFixture f;
  // Written through the peer because Changecount would set the edge count itself and the mismatch
  // could not arise.
  testing::CAlistPeer::Count(*f.pop) = 5;
  testing::CAlistPeer::Countperedge(*f.pop) = 2;
  f.pop->Locate(640, 480);
  for (int i = 0; i < 5; ++i) {
    EXPECT_LE(testing::CAPeer::Maxy(f.ca(i)), 478) << i;
    EXPECT_LE(testing::CAPeer::Maxx(f.ca(i)), 637) << i;
  }
  // Index 4 lands in column 1, row 1 of a grid three wide (4 = 1 * 3 + 1); two per edge would have
  // put it in column 0, row 2.
  EXPECT_EQ(testing::CAPeer::Minx(f.ca(4)), 215);
  EXPECT_EQ(testing::CAPeer::Miny(f.ca(4)), 162);
  // The wider grid is used for the layout only; the stored edge count stays as it was.
  EXPECT_EQ(f.pop->Countperedge(), 2);

  // The scroll-up copy spans the full width of the upper grid row.
  f.wbm.Window().TakeDamage();
  for (int t = 0; t < 3; ++t) f.pop->Update_and_Show(f.wbm.Window());
  // The right edge 637 belongs to tile 2 in the top grid row, although the second row ends with
  // tile 4 at 423. The bottom 317 is where that second row ends.
  EXPECT_EQ(Bounds(f.wbm.Window().TakeDamage()), (Rect{1, 1, 637, 317}));
}

struct PickCase {
  int x, y;
  int expected;  // list index; -1 for "the current focus"
};

TEST(Picking, GapsAndOverlapsGoToTheLowerIndex) {
  PopulationFixture f;  // 9 CAs: tile 0 is x 1..209, y 1..156; tile 1 starts at x 215
  // The focus is moved off CA 0 so that a miss, which returns the focus, cannot be mistaken for a
  // hit on tile 0.
  testing::CAlistPeer::Focus(*f.pop) = f.pop->GetCA(4);
  // These points fix the reach at 5 pixels. x = 214 is 5 right of tile 0's edge at 209 and still
  // hits it, while x = -5 is 6 left of its edge at 1 and misses.
  const PickCase cases[] = {
      {212, 50, 0},  // 3 pixels right of tile 0 and 3 left of tile 1
      {214, 50, 0},  // within reach of both: the lower index wins
      {215, 50, 1},  // inside tile 1
      {50, 161, 0},  // 5 below tile 0
      {50, 162, 3},  // inside tile 3
      {-5, 50, -1},  // beyond every reach
      {700, 50, -1},
  };
  for (const PickCase& c : cases) {
    CA* expected = c.expected < 0 ? f.pop->FocusCA() : f.pop->GetCA(c.expected);
    EXPECT_EQ(f.pop->Getfocus(c.x, c.y), expected) << c.x << "," << c.y;
  }
}

// One change of count. bump chooses Bumpcount(arg) over Changecount(arg), and ret is 1 when the
// count changed, else 0.
struct CountCase {
  const char* name;
  int start;
  bool bump;
  int arg;
  int ret;
  int count;
  int edge;
};

class CountChange : public ::testing::TestWithParam<CountCase> {};

TEST_P(CountChange, ClampsRelaysAndClears) {
  const CountCase& c = GetParam();
  PopulationFixture f;
  f.pop->Changecount(c.start);
  // The starting Changecount may itself clear the window and ask for a panel refresh, so both
  // records are reset before the call under test.
  f.host.clears = 0;
  f.host.TakePanelRefresh();
  const int ret = c.bump ? f.pop->Bumpcount(c.arg) : f.pop->Changecount(c.arg);
  EXPECT_EQ(ret, c.ret);
  EXPECT_EQ(f.pop->Count(), c.count);
  EXPECT_EQ(f.pop->Countperedge(), c.edge);
  // The return value doubles as the expected number of clears: a real change clears once and
  // requests a refresh, and an unchanged count does neither.
  EXPECT_EQ(f.host.clears, c.ret);
  EXPECT_EQ(f.host.PanelRefreshRequested() ? 1 : 0, c.ret);
  // Every shown tile was laid out for the new count, inside the client area.
  for (int i = 0; i < f.pop->Count(); ++i) {
    const CA& ca = f.ca(i);
    EXPECT_GT(testing::CAPeer::HorzCount(ca), 0) << i;
    EXPECT_GE(testing::CAPeer::Minx(ca), 1) << i;
    EXPECT_LE(testing::CAPeer::Maxx(ca), 638) << i;
    EXPECT_LE(testing::CAPeer::Maxy(ca), 478) << i;
  }
  if (c.count == 36) {
    EXPECT_EQ(testing::CAPeer::Minx(f.ca(35)), 536);
  }
}

// Bumpcount moves the edge count by arg, not the CA count: from 9, an edge of 3 becomes 4 and the
// count 16; from 4 downwards it becomes 1. Both calls stay within 1 to 36.
INSTANTIATE_TEST_SUITE_P(Cases, CountChange,
                         ::testing::Values(CountCase{"same", 9, false, 9, 0, 9, 3},
                                           CountCase{"below_one", 9, false, 0, 1, 1, 1},
                                           CountCase{"above_max", 9, false, 100, 1, 36, 6},
                                           CountCase{"not_square", 9, false, 5, 1, 5, 2},
                                           CountCase{"bump_at_max", 36, true, 1, 0, 36, 6},
                                           CountCase{"bump_down_from_four", 4, true, -1, 1, 1, 1},
                                           CountCase{"bump_up_from_nine", 9, true, 1, 1, 16, 4},
                                           CountCase{"bump_down_from_one", 1, true, -1, 0, 1, 1}),
                         [](const auto& tp) { return std::string(tp.param.name); });

TEST(CountChange, ShrinkingMovesAHiddenFocusToTheFirstCA) {
  // A focus stays while its index is below the new count. With 4 left, index 3 is the last one
  // shown and is kept, while index 4 is the first one hidden and falls back to 0.
  struct {
    int focus, newcount, expected;
  } cases[] = {{7, 4, 0}, {4, 4, 0}, {3, 4, 3}, {2, 1, 0}};
  for (const auto& c : cases) {
    PopulationFixture f;
    testing::CAlistPeer::Focus(*f.pop) = f.pop->GetCA(c.focus);
    f.pop->Changecount(c.newcount);
    EXPECT_EQ(f.pop->FocusCA(), f.pop->GetCA(c.expected)) << c.focus << " -> " << c.newcount;
  }
}

TEST(CountChange, ZoomedShrinkLaysOutTheNewFocus) {
  PopulationFixture f;
  testing::CAlistPeer::Focus(*f.pop) = f.pop->GetCA(7);
  f.pop->Zoom(1);
  // No Locate follows, so Changecount itself must give the replacement focus the full zoomed
  // rectangle.
  f.pop->Changecount(4);
  ASSERT_EQ(f.pop->FocusCA(), f.pop->GetCA(0));
  EXPECT_EQ(testing::CAPeer::Maxx(f.ca(0)), 638);
  EXPECT_EQ(testing::CAPeer::Maxy(f.ca(0)), 477);
}

TEST(CountChange, GrowthGivesNewCAsTheFocusTypeAndSize) {
  struct {
    int type, radius, states;
  } cases[] = {{kStandard, 2, 4}, {kReversible, 3, 2}, {kWaveOsc, 1, 256}};
  for (const auto& c : cases) {
    PopulationFixture f;
    f.pop->Changecount(4);
    // CA 1 is the focus here, so the new CAs can be seen to copy the focus and not simply the
    // first CA.
    testing::CAlistPeer::Focus(*f.pop) = f.pop->GetCA(1);
    if (IsDigital(c.type)) {
      MakeDigital(f.ca(1), c.type, c.radius, c.states);
    } else {
      f.ca(1).Settype(c.type);
    }
    // A hidden CA of the other family, and one of a different digital size.
    MakeDigital(f.ca(5), kReversible, 1, 2);
    MakeDigital(f.ca(6), kStandard, 1, 16);
    f.pop->Changecount(9);
    // Growing from 4 to 9 reveals indices 4 to 8. They take the focus's type, radius and states
    // whatever they held before, while CA 0, already shown, and CA 9, still hidden, keep theirs.
    for (int i = 4; i < 9; ++i) {
      EXPECT_EQ(f.ca(i).Gettype(), c.type) << i;
      EXPECT_EQ(f.ca(i).Getradius(), c.radius) << i;
      EXPECT_EQ(f.ca(i).Getstates(), c.states) << i;
    }
    EXPECT_EQ(f.ca(0).Gettype(), kWaveEquation);
    EXPECT_EQ(f.ca(9).Gettype(), kWaveEquation);
  }
}

TEST(Zoom, ReportsOnlyAChange) {
  PopulationFixture f;
  EXPECT_EQ(f.pop->Zoom(0), 0);
  EXPECT_EQ(f.pop->Zoom(1), 1);
  EXPECT_EQ(f.pop->Zoom(1), 0);
  EXPECT_EQ(f.pop->Zoom(0), 1);
}

class TickCopies : public ::testing::TestWithParam<int> {};

// The window starts green and the bitmap black, so every copy shows.
TEST_P(TickCopies, CopiesAsOftenAsTheViewSays) {
  const int mode = GetParam();
  PopulationFixture f;
  f.pop->Setviewmode(mode);
  f.wbm.Clear(Rect{0, 0, 639, 479}, kGreen);
  f.wbm.ClearSection(0, 0, 639, 479);
  f.wbm.Window().TakeDamage();
  const Rect tiled{1, 1, 637, 478};
  for (int t = 1; t <= 6; ++t) {
    f.pop->Update_and_Show(f.wbm.Window());
    const std::vector<Rect> damage = f.wbm.Window().TakeDamage();
    if (mode == kWireView) continue;  // checked in the window raster below
    const bool copy_tick = mode == kGraphView || t % 3 == 0;
    EXPECT_EQ(!damage.empty(), copy_tick) << "tick " << t;
    if (!copy_tick) continue;
    if (mode == kCycleDown) {
      // One strip of the three newest rows per grid row; rows between stay.
      for (int j = 0; j < 3; ++j) {
        const int next = testing::CAPeer::RowNumber(f.ca(3 * j));
        EXPECT_TRUE(WindowShowsBitmap(f.wbm, {1, next - 3, 637, next - 1})) << t << " row " << j;
      }
      EXPECT_EQ(f.wbm.Window().Pixels().ColorAt(100, 100), kGreen);
      EXPECT_EQ(Bounds(damage), (Rect{1, testing::CAPeer::RowNumber(f.ca(0)) - 3, 637,
                                      testing::CAPeer::RowNumber(f.ca(6)) - 1}));
    } else if (mode == kGraphView && t > 1) {
      // Once the cleared tiles are shown, only the graphs' changes are copied.
      const Rect changed = Bounds(damage);
      EXPECT_TRUE(changed.left >= tiled.left && changed.right <= tiled.right &&
                  changed.top >= tiled.top && changed.bottom <= tiled.bottom)
          << "tick " << t;
      EXPECT_TRUE(WindowShowsBitmap(f.wbm, tiled));
    } else {
      EXPECT_EQ(Bounds(damage), tiled);
      EXPECT_TRUE(WindowShowsBitmap(f.wbm, tiled));
    }
  }
  if (mode == kWireView) {
    // Only the wire lines across the tile middles (drawn by each CA, two
    // window rows high) reached the window; the tick copied nothing.
    for (int y = 0; y < 480; ++y) {
      const bool wire = (y - 79) % 161 == 0 || (y - 80) % 161 == 0;
      if (y >= 79 && y <= 403 && wire) continue;
      EXPECT_EQ(f.wbm.Window().Pixels().ColorAt(100, y), kGreen) << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Views, TickCopies,
                         ::testing::Values(kCycleDown, kScrollUp, kWireView, kGraphView));

// Locate must reset the tick counter. Had the two ticks before it still counted, the first tick
// after it would copy.
TEST(TickCopies, LayoutRestartsTheThreeTickRhythm) {
  PopulationFixture f;
  f.pop->Update_and_Show(f.wbm.Window());
  f.pop->Update_and_Show(f.wbm.Window());
  f.pop->Locate(640, 480);
  f.wbm.Window().TakeDamage();
  f.pop->Update_and_Show(f.wbm.Window());
  f.pop->Update_and_Show(f.wbm.Window());
  EXPECT_TRUE(f.wbm.Window().TakeDamage().empty());
  f.pop->Update_and_Show(f.wbm.Window());
  EXPECT_FALSE(f.wbm.Window().TakeDamage().empty());
}

// A zoomed tile 9 pixels high (miny 1, maxy 9).
struct SmallTile : PopulationFixture {
  SmallTile() : PopulationFixture(40, 11) {
    // The order matters, since Locate lays out for the mode in force. A 40 by 11 client area then
    // gives columns 1 to 38 and rows 1 to 9.
    pop->Zoom(1);
    pop->Locate(40, 11);
  }
};

// Cycle-down starts at row 1 and returns there after drawing row 9 on tick 9. Scroll-up uses only
// the bottom three rows, 7 to 9, and goes back to 7 after each third tick.
TEST(RowPositions, CycleDownAndScrollUp) {
  struct {
    int mode;
    std::vector<int> rows;  // row_number after each tick
  } cases[] = {
      {kCycleDown, {2, 3, 4, 5, 6, 7, 8, 9, 1, 2, 3}},
      {kScrollUp, {8, 9, 7, 8, 9, 7, 8}},
  };
  for (const auto& c : cases) {
    SmallTile f;
    CA& ca = *f.pop->FocusCA();
    ASSERT_EQ(testing::CAPeer::Miny(ca), 1);
    ASSERT_EQ(testing::CAPeer::Maxy(ca), 9);
    f.pop->Setviewmode(c.mode);
    for (size_t t = 0; t < c.rows.size(); ++t) {
      f.pop->Update_and_Show(f.wbm.Window());
      EXPECT_EQ(testing::CAPeer::RowNumber(ca), c.rows[t]) << c.mode << " tick " << t + 1;
    }
  }
}

TEST(ZoomedCopies, CopyTheFocusTileAsTheViewSays) {
  const Rect none;
  const Rect tile{1, 1, 38, 9};
  // On cycle-down's ninth tick the next row is already 1, so counting three back would give rows
  // -2 to 0. The copy instead takes the bottom of the tile, from maxy - 3 = 6 to 9.
  struct {
    int mode;
    std::vector<Rect> copies;  // what each tick copies, empty for nothing
  } cases[] = {
      // Cycle down: the three newest rows; at tick 9 the picture has just
      // wrapped to the top, so the bottom rows are copied.
      {kCycleDown,
       {none, none, {1, 1, 38, 3}, none, none, {1, 4, 38, 6}, none, none, {1, 6, 38, 9}}},
      {kScrollUp, {none, none, tile, none, none, tile}},
      {kGraphView, {tile, tile, tile, tile}},
  };
  for (const auto& c : cases) {
    SmallTile f;
    f.pop->Setviewmode(c.mode);
    f.wbm.Window().TakeDamage();
    for (size_t t = 0; t < c.copies.size(); ++t) {
      f.pop->Update_and_Show(f.wbm.Window());
      const Rect& expected = c.copies[t];
      // Only what changed of the copied rectangle is reported for painting.
      const Rect damaged = Bounds(f.wbm.Window().TakeDamage());
      SCOPED_TRACE(::testing::Message() << c.mode << " tick " << t + 1);
      if (expected.Empty()) {
        EXPECT_TRUE(damaged.Empty());
      } else {
        // Damage may be smaller than the copied rectangle, or empty if the pixels already matched.
        // It therefore only has to lie inside, and the comparison below proves that the window is
        // up to date.
        EXPECT_TRUE(damaged.Empty() ||
                    (damaged.left >= expected.left && damaged.top >= expected.top &&
                     damaged.right <= expected.right && damaged.bottom <= expected.bottom));
        EXPECT_TRUE(WindowShowsBitmap(f.wbm, expected));
      }
    }
  }
}

TEST(Viewmode, PreparesTheTilesForTheNewView) {
  struct {
    int mode;
    bool zoomed;
    bool tile0_cleared, tile4_cleared;
    bool rows_to_top, rows_to_bottom;
  } cases[] = {
      {kCycleDown, false, false, false, true, false},
      {kScrollUp, false, true, true, false, true},
      {kGraphView, false, true, true, false, false},
      {kWireView, false, false, false, false, false},
      // Zoomed, before the new layout: only the focus tile (4) is cleared.
      {kScrollUp, true, false, true, false, true},
  };
  constexpr uint32_t kPaint = 0x336699;
  for (const auto& c : cases) {
    PopulationFixture f;
    f.wbm.Clear(Rect{0, 0, 639, 479}, kPaint);
    testing::CAlistPeer::Focus(*f.pop) = f.pop->GetCA(4);
    f.pop->Zoom(c.zoomed ? 1 : 0);
    // miny + 1 is a row that no view change picks, so a tile still holding it was left untouched.
    for (int i = 0; i < kMaxCAs; ++i)
      testing::CAPeer::RowNumber(f.ca(i)) =
          static_cast<int16_t>(testing::CAPeer::Miny(f.ca(i)) + 1);
    f.pop->Setviewmode(c.mode);
    EXPECT_EQ(f.pop->Getviewmode(), c.mode);
    const auto cleared = [&](int i) {
      return f.wbm.Bitmap().ColorAt(testing::CAPeer::Minx(f.ca(i)) + 5,
                                    testing::CAPeer::Miny(f.ca(i)) + 5) == 0;
    };
    EXPECT_EQ(cleared(0), c.tile0_cleared) << c.mode;
    EXPECT_EQ(cleared(4), c.tile4_cleared) << c.mode;
    EXPECT_EQ(f.wbm.Bitmap().ColorAt(212, 50), kPaint) << "gaps are never cleared";
    // Row positions move for all nine shown CAs even when zoomed, although only the focus tile is
    // cleared then.
    for (int i = 0; i < 9; ++i) {
      int expected = testing::CAPeer::Miny(f.ca(i)) + 1;
      if (c.rows_to_top) expected = testing::CAPeer::Miny(f.ca(i));
      if (c.rows_to_bottom) expected = testing::CAPeer::Maxy(f.ca(i)) - 2;
      EXPECT_EQ(testing::CAPeer::RowNumber(f.ca(i)), expected) << c.mode << " CA " << i;
    }
    EXPECT_EQ(testing::CAPeer::RowNumber(f.ca(9)), testing::CAPeer::Miny(f.ca(9)) + 1)
        << "hidden CAs are left alone";
  }
}

TEST(Focus, FramesAndDividers) {
  PopulationFixture f;
  WindowSurface& dc = f.wbm.Window();
  f.wbm.Clear(Rect{0, 0, 639, 479}, kGreen);
  dc.TakeDamage();

  // Choosing the current focus again returns 1 and draws nothing.
  EXPECT_EQ(f.pop->Setfocus(dc, f.pop->GetCA(0)), 1);
  EXPECT_TRUE(dc.TakeDamage().empty());

  EXPECT_EQ(f.pop->Setfocus(dc, f.pop->GetCA(4)), 0);
  EXPECT_EQ(f.pop->FocusCA(), f.pop->GetCA(4));
  EXPECT_EQ(dc.Pixels().ColorAt(0, 0), 0u) << "old frame erased in black";
  // The frame lies one pixel outside the tile: CA 4 spans 215,162 to 423,317, so its corners are
  // 214,161 and 424,318. It goes into the bitmap as well, so that a later copy does not lose it.
  EXPECT_EQ(dc.Pixels().ColorAt(214, 161), 0xFFFFFFu) << "new frame in white";
  EXPECT_EQ(dc.Pixels().ColorAt(424, 318), 0xFFFFFFu);
  EXPECT_EQ(f.wbm.Bitmap().ColorAt(214, 161), 0xFFFFFFu);

  f.pop->DrawDivider(dc);
  // Frames 3 pixels outside each tile, in the middle of the gaps (the outer
  // ones fall outside the window).
  for (int i = 0; i < 9; ++i) {
    const CA& ca = f.ca(i);
    // Tiles in the first column start at x = 1, which would put the divider at -2, outside the
    // window.
    if (testing::CAPeer::Minx(ca) >= 3) {
      EXPECT_EQ(dc.Pixels().ColorAt(testing::CAPeer::Minx(ca) - 3, testing::CAPeer::Miny(ca) + 10),
                0x808080u)
          << i;
    }
    if (testing::CAPeer::Maxy(ca) + 3 < 480) {
      EXPECT_EQ(dc.Pixels().ColorAt(testing::CAPeer::Minx(ca) + 10, testing::CAPeer::Maxy(ca) + 3),
                0x808080u)
          << i;
    }
  }
  EXPECT_EQ(f.wbm.Bitmap().ColorAt(212, 50), 0x808080u);

  f.pop->Zoom(1);
  dc.TakeDamage();
  // While zoomed, the focus cannot be moved and no divider is drawn. The result is 0 here as well,
  // so 0 alone does not mean that the focus changed.
  EXPECT_EQ(f.pop->Setfocus(dc, f.pop->GetCA(2)), 0);
  EXPECT_EQ(f.pop->FocusCA(), f.pop->GetCA(4));
  f.pop->DrawDivider(dc);
  EXPECT_TRUE(dc.TakeDamage().empty());
}

TEST(Seeding, ZoomedSeedsOnlyTheFocus) {
  for (bool zoomed : {false, true}) {
    PopulationFixture f;
    testing::CAlistPeer::Focus(*f.pop) = f.pop->GetCA(2);
    f.pop->Zoom(zoomed ? 1 : 0);
    std::vector<std::vector<uint8_t>> before;
    // Ten rows are saved: the nine shown CAs and hidden CA 9, which must stay as it was in both
    // modes. The first 100 cells of each are compared.
    for (int i = 0; i < 10; ++i)
      before.emplace_back(testing::CAPeer::SourceRow(f.ca(i)),
                          testing::CAPeer::SourceRow(f.ca(i)) + 100);
    f.pop->Seed();
    for (int i = 0; i < 10; ++i) {
      const bool changed =
          !std::equal(before[i].begin(), before[i].end(), testing::CAPeer::SourceRow(f.ca(i)));
      const bool expected = i < 9 && (!zoomed || i == 2);
      EXPECT_EQ(changed, expected) << "zoomed " << zoomed << " CA " << i;
    }
  }
}

// Ticks until the next beep of the evolve step, at most `limit`.
int TicksToBeep(PopulationFixture& f, int limit) {
  // Comparing with the count at entry ignores earlier beeps. The ticks spent here stay spent, so
  // one call can carry on the cycle where the last one stopped; -1 means no beep within the limit.
  const int beeps = f.host.beeps;
  for (int t = 1; t <= limit; ++t) {
    f.pop->Update_and_Show(f.wbm.Window());
    if (f.host.beeps != beeps) return t;
  }
  return -1;
}

TEST(BreedingCycle, CountsOnlyTiledRunningTicks) {
  PopulationFixture f(200, 150);
  f.pop->Setbreedflag(1);
  f.pop->Setbreedcycle(-1);
  while (f.pop->Getbreedingsteps() > 50) f.pop->Setbreedcycle(-1);

  EXPECT_EQ(TicksToBeep(f, 49), -1);
  EXPECT_EQ(f.pop->Breedcyclecount(), 49);

  // One paused tick and one zoomed tick go by at 49 of 50. If either were counted, the beep would
  // come early or the counter would move on.
  f.pop->SetSleep(1);
  f.pop->Update_and_Show(f.wbm.Window());
  f.pop->SetSleep(0);
  f.pop->Zoom(1);
  f.pop->Locate(200, 150);
  f.pop->Update_and_Show(f.wbm.Window());
  EXPECT_EQ(f.pop->Breedcyclecount(), 49);
  EXPECT_EQ(f.host.beeps, 0);

  f.pop->Zoom(0);
  f.pop->Locate(200, 150);
  // The next tiled tick is the fiftieth: it beeps and sets the counter back to 0, so the following
  // beep takes a full 50 ticks.
  EXPECT_EQ(TicksToBeep(f, 1), 1);
  EXPECT_EQ(f.pop->Breedcyclecount(), 0);
  EXPECT_EQ(TicksToBeep(f, 60), 50);

  f.pop->Setbreedflag(0);
  EXPECT_EQ(TicksToBeep(f, 60), -1);
  EXPECT_EQ(f.pop->Breedcyclecount(), 0);
}

TEST(BreedingCycle, LoweredCycleEvolvesOnTheNextTick) {
  PopulationFixture f(200, 150);
  f.pop->Setbreedflag(1);
  // The counter is already past the new cycle, 300 against 100. A test for equality would miss it,
  // so the step must also fire when the counter is above the limit.
  testing::CAlistPeer::Breedcyclecount(*f.pop) = 300;
  testing::CAlistPeer::Breedcycle(*f.pop) = 100;
  EXPECT_EQ(TicksToBeep(f, 1), 1);
}

TEST(Tick, PausedTickDoesNothing) {
  PopulationFixture f;
  f.pop->SetSleep(1);
  const int16_t row = testing::CAPeer::RowNumber(f.ca(0));
  const uint8_t src = testing::CAPeer::Sourcerowindex(f.ca(0));
  f.pop->Update_and_Show(f.wbm.Window());
  EXPECT_EQ(testing::CAPeer::RowNumber(f.ca(0)), row);
  EXPECT_EQ(testing::CAPeer::Sourcerowindex(f.ca(0)), src);
  EXPECT_EQ(testing::CAlistPeer::Bltflag(*f.pop), 0);
  f.pop->ToggleSleep();
  EXPECT_EQ(f.pop->GetSleep(), 0);
}

// Six ticks span two copy rounds, yet the source index must stay at 0, which shows that CAs
// without any cells are not stepped at all.
TEST(Tick, TilesTooSmallToDrawAreNotUpdated) {
  for (int mode : {kCycleDown, kScrollUp, kWireView, kGraphView}) {
    PopulationFixture f(20, 20);
    f.pop->Changecount(36);
    f.pop->Setviewmode(mode);
    for (int t = 0; t < 6; ++t) f.pop->Update_and_Show(f.wbm.Window());
    for (int i = 0; i < 36; ++i) {
      EXPECT_EQ(testing::CAPeer::HorzCount(f.ca(i)), 0);
      EXPECT_EQ(testing::CAPeer::Sourcerowindex(f.ca(i)), 0) << mode << " CA " << i;
    }
  }
}

// A population that has not been given its bitmap yet changes views safely.
TEST(PopulationWithoutBitmap, SetviewmodeOnlyMovesTheRows) {
  FakeHost host;
  CAlist pop(&host, kMaxCAs, testing::Rng());
  pop.Locate(640, 480);
  for (int mode : {kCycleDown, kScrollUp, kWireView, kGraphView}) pop.Setviewmode(mode);
  pop.Setviewmode(kScrollUp);
  EXPECT_EQ(testing::CAPeer::RowNumber(*pop.GetCA(0)), testing::CAPeer::Maxy(*pop.GetCA(0)) - 2);
}

}  // namespace
}  // namespace tivra::testing
