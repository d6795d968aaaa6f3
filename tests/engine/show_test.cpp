// Drawing a CA's rows: positions in the four view modes, what reaches the
// window, the ring advance and fitness triggers, and the colour tables.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/ca.h"
#include "engine/ca_file.h"
#include "engine/calist.h"
#include "engine/random.h"
#include "render/bitmap.h"
#include "render/colors.h"
#include "render/row_draw.h"
#include "tests/support/ca_peer.h"
#include "tests/support/calist_peer.h"
#include "tests/support/fake_host.h"
#include "tests/support/test_random.h"

namespace tivra {
namespace {

constexpr uint32_t kBackground = 0x123456;

// The colour a test gives to cell value k: never black, never the background.
uint32_t ValueColor(int k) { return 0x203040u + static_cast<uint32_t>(k); }

// Rows are drawn one way on processors with AVX2 and another without; each
// colour test runs both.
struct DrawingWay {
  explicit DrawingWay(bool without_avx2) { draw_rows_without_avx2 = without_avx2; }
  ~DrawingWay() { draw_rows_without_avx2 = false; }
};
constexpr bool kWithoutAvx2[] = {false, true};

// One CA of a one-CA population drawing into a small bitmap. The tile is
// placed by hand so that each test shows the geometry it is about.
class ShowTest : public ::testing::Test {
 protected:
  explicit ShowTest(int width = 24, int height = 16)
      : wbm(width, height, kBackground), pop(&host, 1, testing::Rng()), ca(*pop.GetCA(0)) {
    pop.SetWindowBitmap(&wbm);
    ca.Settype(kStandard);
    ca.Changeradiusandstates(1, 2);
    for (int k = 0; k < 256; ++k) testing::CAPeer::Colortable(ca)[k] = ValueColor(k);
    Place(2, 1, 5, 9);
    wbm.Window().TakeDamage();
  }

  void Place(int minx, int miny, int width, int height) {
    testing::CAPeer::Minx(ca) = static_cast<int16_t>(minx);
    testing::CAPeer::Miny(ca) = static_cast<int16_t>(miny);
    testing::CAPeer::Maxx(ca) = static_cast<int16_t>(minx + width - 1);
    testing::CAPeer::Maxy(ca) = static_cast<int16_t>(miny + height - 1);
    testing::CAPeer::HorzCount(ca) = static_cast<int16_t>(width);
    testing::CAPeer::VertCount(ca) = static_cast<int16_t>(height);
    testing::CAPeer::RowNumber(ca) = testing::CAPeer::Miny(ca);
  }

  // The next row, every cell `value`, drawn.
  void ShowRow(uint8_t value) {
    std::fill_n(testing::CAPeer::TargetRow(ca), testing::CAPeer::HorzCount(ca), value);
    ca.Show(wbm.Window());
  }

  uint32_t Bmp(int x, int y) const { return wbm.Bitmap().ColorAt(x, y); }
  uint32_t Win(int x, int y) const { return wbm.Window().Pixels().ColorAt(x, y); }

  // True when bitmap row y shows `color` across the tile and the background
  // colour just left and right of it.
  bool RowShows(int y, uint32_t color) const {
    for (int x = testing::CAPeer::Minx(ca); x <= testing::CAPeer::Maxx(ca); ++x) {
      if (Bmp(x, y) != color) return false;
    }
    return Bmp(testing::CAPeer::Minx(ca) - 1, y) == kBackground &&
           Bmp(testing::CAPeer::Maxx(ca) + 1, y) == kBackground;
  }

  testing::FakeHost host;
  WindowBitmap wbm;
  CAlist pop;
  CA& ca;
};

TEST_F(ShowTest, RowPositionsOfTheSpaceTimeViewsOnATileFromRowOneToNine) {
  const struct {
    const char* name;
    int16_t mode;
    std::vector<int> rows;  // where rows 1, 2, ... are drawn
  } cases[] = {
      {"cycle down", kCycleDown, {1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 2, 3}},
      {"scroll up", kScrollUp, {7, 8, 9, 7, 8, 9, 7, 8, 9, 7}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pop.Setviewmode(c.mode);
    for (size_t k = 0; k < c.rows.size(); ++k) {
      EXPECT_EQ(testing::CAPeer::RowNumber(ca), c.rows[k]) << "row " << k + 1;
      ShowRow(static_cast<uint8_t>(k + 1));
      EXPECT_TRUE(RowShows(c.rows[k], ValueColor(static_cast<int>(k + 1)))) << "row " << k + 1;
    }
  }
}

TEST_F(ShowTest, CycleDownOverwritesTheOldestRowAndDrawsIntoTheBitmapOnly) {
  pop.Setviewmode(kCycleDown);
  testing::CAPeer::Colortable(ca)[10] = kRed;
  for (int k = 1; k <= 10; ++k) ShowRow(static_cast<uint8_t>(k));
  EXPECT_TRUE(RowShows(1, kRed));
  // Stored as opaque 0xFFRRGGBB.
  EXPECT_EQ(wbm.Bitmap().Row(1)[testing::CAPeer::Minx(ca)], 0xFFFF0000u);
  for (int y = 2; y <= 9; ++y) EXPECT_TRUE(RowShows(y, ValueColor(y))) << y;
  EXPECT_TRUE(RowShows(0, kBackground));
  EXPECT_TRUE(RowShows(10, kBackground));
  EXPECT_EQ(Win(testing::CAPeer::Minx(ca), 1), kBackground);
  EXPECT_TRUE(wbm.Window().PendingDamage().empty());
}

// Every cell in the colour of its own value, for each state count, for odd
// and even widths and for a tile cut by the bitmap's left edge.
TEST_F(ShowTest, EveryCellDrawnInTheColourOfItsValue) {
  const struct {
    const char* name;
    int type;
    int states;
    int minx;
    int width;
  } cases[] = {
      {"2 states", kStandard, 2, 2, 9},           {"4 states, even width", kStandard, 4, 1, 12},
      {"8 states", kStandard, 8, 3, 11},          {"16 states", kStandard, 16, 0, 20},
      {"analog", kWaveEquation, 256, 2, 17},      {"4 states, left edge cut", kStandard, 4, -3, 12},
      {"2 states, one cell", kStandard, 2, 4, 1},
  };
  for (const bool without_avx2 : kWithoutAvx2) {
    const DrawingWay way(without_avx2);
    for (const auto& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.name << (without_avx2 ? ", without AVX2" : ""));
      ca.Settype(c.type);
      if (c.type == kStandard) ca.Changeradiusandstates(1, c.states);
      ASSERT_EQ(testing::CAPeer::States(ca), c.states);
      for (int k = 0; k < 256; ++k) testing::CAPeer::Colortable(ca)[k] = ValueColor(k);
      wbm.Clear({0, 0, 23, 15}, kBackground);
      Place(c.minx, 3, c.width, 6);
      pop.Setviewmode(kCycleDown);
      std::vector<uint8_t> values(c.width);
      for (int i = 0; i < c.width; ++i) values[i] = static_cast<uint8_t>((i * 7 + 3) % c.states);
      // A digital value beyond the state count (no rule makes one) still
      // shows its own colour.
      if (c.type == kStandard && c.width > 2) values[2] = 200;
      std::copy(values.begin(), values.end(), testing::CAPeer::TargetRow(ca));
      ca.Show(wbm.Window());
      for (int i = 0; i < c.width; ++i) {
        if (c.minx + i < 0) continue;
        EXPECT_EQ(Bmp(c.minx + i, 3), ValueColor(values[i])) << "cell " << i;
      }
      if (c.minx > 0) {
        EXPECT_EQ(Bmp(c.minx - 1, 3), kBackground);
      }
      EXPECT_EQ(Bmp(c.minx + c.width, 3), kBackground);
    }
  }
}

// A CA of many colours draws through its colours converted once; every way
// of changing the colours shows in the next row drawn.
TEST_F(ShowTest, EveryChangeOfTheColoursShowsInTheNextAnalogRow) {
  CAlist other_pop(&host, 1, testing::Rng());
  CA& other = *other_pop.GetCA(0);
  other.Settype(kWaveEquation);
  for (int k = 0; k < 256; ++k) testing::CAPeer::Colortable(other)[k] = 0x400000u + k;
  CARecord record;
  record.type = kWaveEquation;
  record.states = 256;
  record.has_colors = true;
  for (int k = 0; k < 256; ++k) record.colors.push_back(0x004000u + 3 * k);
  const struct {
    const char* name;
    void (*change)(CA& ca, const CA& other, const CARecord& record);
  } changes[] = {
      {"Setcolortable", [](CA& to, const CA&, const CARecord&) { to.Setcolortable(); }},
      {"Setoldcolor", [](CA& to, const CA&, const CARecord&) { to.Setoldcolor(); }},
      {"CopyCA", [](CA& to, const CA& from, const CARecord&) { to.CopyCA(from); }},
      {"record installed", [](CA& to, const CA&, const CARecord& r) { InstallCARecord(r, to); }},
  };
  pop.Setviewmode(kCycleDown);
  for (const auto& c : changes) {
    SCOPED_TRACE(c.name);
    ca.Settype(kWaveEquation);
    for (int k = 0; k < 256; ++k) testing::CAPeer::Colortable(ca)[k] = ValueColor(k);
    Place(2, 1, 16, 9);
    std::vector<uint8_t> values(16);
    for (int i = 0; i < 16; ++i) values[i] = static_cast<uint8_t>(i * 17 + 1);
    std::copy(values.begin(), values.end(), testing::CAPeer::TargetRow(ca));
    ca.Show(wbm.Window());
    ASSERT_EQ(Bmp(2, 1), ValueColor(values[0]));
    c.change(ca, other, record);
    ASSERT_EQ(testing::CAPeer::States(ca), 256);
    std::copy(values.begin(), values.end(), testing::CAPeer::TargetRow(ca));
    const int y = testing::CAPeer::RowNumber(ca);
    ca.Show(wbm.Window());
    for (int i = 0; i < 16; ++i) {
      EXPECT_EQ(Bmp(2 + i, y), ca.Getcolor(values[i]) & 0xFFFFFFu) << "cell " << i;
    }
  }
}

// Rows long enough for the block-wise drawing of small state counts, with
// values beyond the states (drawn one by one) at the start, middle and end of
// a block and in the tail.
class WideShowTest : public ShowTest {
 protected:
  WideShowTest() : ShowTest(120, 8) {}
};

TEST_F(WideShowTest, EveryCellOfALongRowDrawnInTheColourOfItsValue) {
  for (const bool without_avx2 : kWithoutAvx2) {
    const DrawingWay way(without_avx2);
    for (int states : {2, 4, 8, 16}) {
      for (int stray : {-1, 0, 15, 40, 101}) {
        SCOPED_TRACE(::testing::Message() << states << " states, stray value at " << stray
                                          << (without_avx2 ? ", without AVX2" : ""));
        ca.Changeradiusandstates(1, states);
        ASSERT_EQ(testing::CAPeer::States(ca), states);
        for (int k = 0; k < 256; ++k) testing::CAPeer::Colortable(ca)[k] = ValueColor(k);
        wbm.Clear({0, 0, 119, 7}, kBackground);
        Place(3, 2, 103, 4);
        pop.Setviewmode(kCycleDown);
        std::vector<uint8_t> values(103);
        for (int i = 0; i < 103; ++i) values[i] = static_cast<uint8_t>((i * 5 + i / 7) % states);
        if (stray >= 0) values[stray] = static_cast<uint8_t>(states + 3);
        std::copy(values.begin(), values.end(), testing::CAPeer::TargetRow(ca));
        ca.Show(wbm.Window());
        for (int i = 0; i < 103; ++i) {
          ASSERT_EQ(Bmp(3 + i, 2), ValueColor(values[i])) << "cell " << i;
        }
        EXPECT_EQ(Bmp(2, 2), kBackground);
        EXPECT_EQ(Bmp(106, 2), kBackground);
      }
    }
  }
}

TEST_F(ShowTest, ScrollUpMovesTheTileUpByThreeBeforeEveryThirdRow) {
  pop.Setviewmode(kScrollUp);  // clears the tile to black
  for (int k = 1; k <= 4; ++k) ShowRow(static_cast<uint8_t>(k));
  // Rows 1..3 drawn at 7, 8, 9 and moved up to 4, 5, 6 before row 4 went
  // to 7; rows 8 and 9 keep rows 2 and 3 until they are drawn over.
  const uint32_t want[10] = {kBackground,
                             0,
                             0,
                             0,
                             ValueColor(1),
                             ValueColor(2),
                             ValueColor(3),
                             ValueColor(4),
                             ValueColor(2),
                             ValueColor(3)};
  for (int y = 1; y <= 9; ++y) EXPECT_TRUE(RowShows(y, want[y])) << y;
  EXPECT_TRUE(RowShows(0, kBackground));
  EXPECT_TRUE(RowShows(10, kBackground));
  EXPECT_EQ(testing::CAPeer::RowNumber(ca), 8);
}

TEST_F(ShowTest, WireViewDrawsAcrossTheMiddleAndShowsItTwoPixelsHigh) {
  const struct {
    int vert_count;
    int y;
  } cases[] = {{9, 5}, {10, 6}, {3, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.vert_count);
    wbm.Clear({0, 0, 23, 15}, kBackground);
    wbm.Window().TakeDamage();
    Place(2, 1, 5, c.vert_count);
    pop.Setviewmode(kWireView);
    ShowRow(7);
    EXPECT_TRUE(RowShows(c.y, ValueColor(7)));
    for (int y = 0; y < 16; ++y) {
      const bool shown = y == c.y || y == c.y + 1;
      EXPECT_EQ(Win(testing::CAPeer::Minx(ca), y), shown ? ValueColor(7) : kBackground) << y;
      EXPECT_EQ(Win(testing::CAPeer::Maxx(ca), y), shown ? ValueColor(7) : kBackground) << y;
      EXPECT_EQ(Win(testing::CAPeer::Maxx(ca) + 1, y), kBackground) << y;
    }
    EXPECT_EQ(
        wbm.Window().TakeDamage(),
        (std::vector<Rect>{{testing::CAPeer::Minx(ca), c.y, testing::CAPeer::Maxx(ca), c.y + 1}}));
    EXPECT_EQ(testing::CAPeer::RowNumber(ca), testing::CAPeer::Miny(ca));
  }
}

class GraphViewTest : public ShowTest {
 protected:
  GraphViewTest() : ShowTest(12, 110) { Place(1, 1, 8, 100); }
};

TEST_F(GraphViewTest, OneWhiteDotPerCellOnABlackTile) {
  const struct {
    const char* name;
    int type;
    int states;
    uint8_t value;
    int y;  // maxy is 100, miny 1
  } cases[] = {
      {"2 states, value 0 on the bottom row", kStandard, 2, 0, 100},
      {"2 states, value 1 on the top row", kStandard, 2, 1, 1},
      {"4 states, value 2: 2/3 of 99 is 66", kStandard, 4, 2, 100 - 66},
      {"4 states, value 3", kStandard, 4, 3, 1},
      {"analog, 255 on top", kWaveEquation, 256, 255, 1},
      {"analog, 128: 128/255 of 99 is 49", kWaveEquation, 256, 128, 100 - 49},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ca.Settype(c.type);
    if (c.type == kStandard) ca.Changeradiusandstates(1, c.states);
    ASSERT_EQ(testing::CAPeer::States(ca), c.states);
    Place(1, 1, 8, 100);
    pop.Setviewmode(kGraphView);
    // Something left over in the tile from before.
    for (int y = 1; y <= 100; ++y) wbm.WBMOnlyPutPixel(3, y, kRed);
    ShowRow(c.value);
    for (int y = 0; y < 110; ++y) {
      for (int x = 1; x <= 8; ++x) {
        const uint32_t want = (y < 1 || y > 100) ? kBackground : (y == c.y ? kWhite : 0u);
        ASSERT_EQ(Bmp(x, y), want) << x << "," << y;
      }
      ASSERT_EQ(Bmp(0, y), kBackground);
      ASSERT_EQ(Bmp(9, y), kBackground);
    }
  }
}

TEST_F(GraphViewTest, EachCellAtItsOwnHeight) {
  pop.Setviewmode(kGraphView);
  const uint8_t cells[8] = {0, 1, 1, 0, 1, 0, 0, 1};
  std::copy(cells, cells + 8, testing::CAPeer::TargetRow(ca));
  ca.Show(wbm.Window());
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(Bmp(1 + i, cells[i] ? 1 : 100), kWhite) << i;
    EXPECT_EQ(Bmp(1 + i, cells[i] ? 100 : 1), 0u) << i;
  }
}

// Every view mode, with and without a bitmap: the ring moves on one slot per
// row and the row pointers follow it; a code outside the four draws nothing.
TEST_F(ShowTest, RingAdvancesInEveryViewModeAndWithoutABitmap) {
  const int16_t modes[] = {kCycleDown, kScrollUp, kWireView, kGraphView, 0, 700};
  for (bool with_bitmap : {true, false}) {
    for (int16_t mode : modes) {
      SCOPED_TRACE(::testing::Message() << "mode " << mode << (with_bitmap ? "" : " no bitmap"));
      pop.SetWindowBitmap(with_bitmap ? &wbm : nullptr);
      testing::CAlistPeer::Viewmode(pop) = mode;
      ca.SyncRows();
      testing::CAPeer::RowNumber(ca) = testing::CAPeer::Miny(ca);
      const std::vector<uint32_t> before(wbm.Bitmap().Data(), wbm.Bitmap().Data() + 24 * 16);
      wbm.Window().TakeDamage();
      for (int k = 1; k <= 17; ++k) {
        ShowRow(1);
        ASSERT_EQ(testing::CAPeer::Sourcerowindex(ca), k % 16);
        ASSERT_EQ(testing::CAPeer::Targetrowindex(ca), (k + 1) % 16);
        ASSERT_EQ(testing::CAPeer::SourceRow(ca), testing::CAPeer::Rowbuffer(ca)[k % 16].get());
        ASSERT_EQ(testing::CAPeer::TargetRow(ca),
                  testing::CAPeer::Rowbuffer(ca)[(k + 1) % 16].get());
      }
      const bool drawn = with_bitmap && mode >= kCycleDown && mode <= kGraphView;
      const std::vector<uint32_t> after(wbm.Bitmap().Data(), wbm.Bitmap().Data() + 24 * 16);
      EXPECT_EQ(before != after, drawn);
      if (mode != kWireView || !with_bitmap) {
        EXPECT_TRUE(wbm.Window().PendingDamage().empty());
      }
      wbm.Clear({0, 0, 23, 15}, kBackground);
    }
  }
}

TEST_F(ShowTest, SpaceTimeRowPositionsAdvanceWithoutABitmap) {
  pop.SetWindowBitmap(nullptr);
  testing::CAlistPeer::Viewmode(pop) = kScrollUp;
  testing::CAPeer::RowNumber(ca) = static_cast<int16_t>(testing::CAPeer::Maxy(ca) - 2);
  for (int want : {7, 8, 9, 7, 8}) {
    EXPECT_EQ(testing::CAPeer::RowNumber(ca), want);
    ShowRow(1);
  }
}

// The stripe test runs once the ring has filled: the start row and 15 drawn
// rows, and again 16 rows later. A uniform row is a stripe; breeding charges
// the CA for it.
TEST_F(ShowTest, StripeTestRunsEverySixteenRowsInAnyViewMode) {
  for (int16_t mode : {int16_t{kCycleDown}, int16_t{0}}) {
    SCOPED_TRACE(mode);
    testing::CAlistPeer::Viewmode(pop) = mode;
    pop.SetWindowBitmap(mode == 0 ? nullptr : &wbm);
    pop.Setbreedflag(1);
    ca.SyncRows();
    testing::CAPeer::RowNumber(ca) = testing::CAPeer::Miny(ca);
    testing::CAPeer::Cellcount(ca) = 0;
    testing::CAPeer::Score(ca) = 0;
    std::fill_n(testing::CAPeer::SourceRow(ca), testing::CAPeer::HorzCount(ca), uint8_t{0});
    for (int k = 1; k <= 31; ++k) {
      ShowRow(0);
      const double want = k < 15 ? 0.0 : (k < 31 ? -100.0 : -200.0);
      ASSERT_EQ(testing::CAPeer::Score(ca), want) << "after row " << k;
    }
  }
}

// The counting window closes on the first row that takes the count past
// breedcycle x horz_count, a product that does not fit 16 bits.
TEST_F(ShowTest, EntropyRunsWhenTheCountPassesTheWindow) {
  const struct {
    uint16_t breedcycle;
    int horz_count;
    int32_t cellcount;
    bool evaluated;
  } cases[] = {
      {50, 5, 250, false},
      {50, 5, 251, true},
      {10000, 1000, 10000000, false},
      {10000, 1000, 10000001, true},
  };
  testing::CAlistPeer::Viewmode(pop) = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.breedcycle << " x " << c.horz_count << " vs " << c.cellcount);
    testing::CAlistPeer::Breedcycle(pop) = c.breedcycle;
    testing::CAPeer::HorzCount(ca) = static_cast<int16_t>(c.horz_count);
    testing::CAPeer::Cellcount(ca) = c.cellcount;
    ca.Show(wbm.Window());
    // The evaluation clears the counts.
    EXPECT_EQ(testing::CAPeer::Cellcount(ca), c.evaluated ? 0 : c.cellcount);
  }
}

// Tiles reaching past the bitmap draw what lies inside it and nothing else.
TEST_F(ShowTest, TilePartlyOutsideTheBitmapDrawsTheVisiblePart) {
  const struct {
    const char* name;
    int minx;
    int miny;
    int16_t mode;
    int y;  // bitmap row of the first row's pixels, or -1 for none
  } cases[] = {
      {"cycle down, right edge", 20, 5, kCycleDown, 5},
      {"scroll up, right edge", 20, 5, kScrollUp, 11},
      {"wire view, right edge", 20, 5, kWireView, 9},
      {"graph view, right edge", 20, 5, kGraphView, 5},
      {"cycle down, left edge", -3, 5, kCycleDown, 5},
      {"graph view, below the bottom", 20, 12, kGraphView, 12},
      {"scroll up, below the bottom", 20, 12, kScrollUp, -1},
      {"wholly outside", 40, 30, kCycleDown, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    wbm.Clear({0, 0, 23, 15}, kBackground);
    Place(c.minx, c.miny, 10, 9);
    pop.Setviewmode(c.mode);
    testing::CAPeer::Colortable(ca)[1] = kWhite;
    for (int k = 0; k < 5; ++k) ShowRow(1);
    if (c.y < 0) continue;
    const int first = std::max(c.minx, 0);
    const int last = std::min(c.minx + 9, 23);
    for (int x = first; x <= last; ++x) EXPECT_EQ(Bmp(x, c.y), kWhite) << x;
    if (c.minx > 0) {
      EXPECT_NE(Bmp(c.minx - 1, c.y), kWhite);
    }
  }
}

// --- colour tables ---------------------------------------------------------

uint32_t ReplayColor() {
  const uint32_t r = Random(testing::Rng(), 255);
  const uint32_t g = Random(testing::Rng(), 255);
  const uint32_t b = Random(testing::Rng(), 255);
  return r + 256 * g + 65536 * b;
}

TEST_F(ShowTest, DigitalTableIsBlackWhiteThenOneRandomColourPerEntry) {
  for (uint16_t seed : {1, 1946, 40000}) {
    SCOPED_TRACE(seed);
    rseed(testing::Rng(), seed);
    ca.Setcolortable();
    const uint16_t after = testing::Rng().Register();
    EXPECT_EQ(testing::CAPeer::Colortable(ca)[0], 0u);
    EXPECT_EQ(testing::CAPeer::Colortable(ca)[1], kWhite);
    rseed(testing::Rng(), seed);
    for (int i = 2; i < 256; ++i) ASSERT_EQ(testing::CAPeer::Colortable(ca)[i], ReplayColor()) << i;
    EXPECT_EQ(testing::Rng().Register(), after);
  }
}

TEST_F(ShowTest, AnalogTableHasFixedBandsAndDrawsAColourPerBand) {
  const struct {
    int band_count;
    int n;
    int blue_last, red_first, black_first, black_last;
  } cases[] = {
      {64, 3, 2, 252, 125, 129},
      {255, 1, 0, 254, 127, 127},
      {100, 2, 1, 253, 126, 128},
      {2, 127, 126, 128, 127, 127},
      // Outside the setters' limits: read as the nearest limit.
      {0, 127, 126, 128, 127, 127},
      {1000, 1, 0, 254, 127, 127},
  };
  ca.Settype(kWaveEquation);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.band_count);
    ca.band_count = static_cast<int16_t>(c.band_count);
    rseed(testing::Rng(), 7);
    ca.Setcolortable();
    const uint16_t after = testing::Rng().Register();
    rseed(testing::Rng(), 7);
    uint32_t band_color = 0;
    for (int i = 0; i < 256; ++i) {
      // A colour is drawn at the start of every band, used or not.
      if (i % c.n == 0) band_color = ReplayColor();
      uint32_t want = band_color;
      if (i <= c.blue_last) {
        want = kBlue;
      } else if (i >= c.red_first) {
        want = kRed;
      } else if (i >= c.black_first && i <= c.black_last) {
        want = 0;
      }
      ASSERT_EQ(testing::CAPeer::Colortable(ca)[i], want) << i;
    }
    EXPECT_EQ(testing::Rng().Register(), after);
  }
}

TEST_F(ShowTest, FixedPaletteDependsOnTheStateCount) {
  const uint32_t palette[16] = {0,        0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF,
                                0x00FFFF, 0x646464, 0x282828, 0xFF6464, 0x64FF64, 0xFFFF64,
                                0x6464FF, 0xFF64FF, 0x64FFFF, 0xFFFFFF};
  for (int states : {2, 4, 16}) {
    SCOPED_TRACE(states);
    ca.Changeradiusandstates(1, states);
    std::fill(std::begin(testing::CAPeer::Colortable(ca)),
              std::end(testing::CAPeer::Colortable(ca)), 0xABCDEFu);
    ca.Setoldcolor();
    EXPECT_EQ(testing::CAPeer::Colortable(ca)[0], 0u);
    if (states == 2) {
      EXPECT_EQ(testing::CAPeer::Colortable(ca)[1], kWhite);
      EXPECT_EQ(testing::CAPeer::Colortable(ca)[2], 0xABCDEFu);
    } else {
      for (int i = 1; i < 16; ++i) EXPECT_EQ(testing::CAPeer::Colortable(ca)[i], palette[i]) << i;
    }
    EXPECT_EQ(testing::CAPeer::Colortable(ca)[16], 0xABCDEFu);
    EXPECT_EQ(testing::CAPeer::Colortable(ca)[255], 0xABCDEFu);
  }
}

}  // namespace
}  // namespace tivra
