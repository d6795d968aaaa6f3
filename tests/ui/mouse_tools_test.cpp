// The mouse tools through their context: a population of nine tiles on the
// recording host, clicked in each cursor mode, against where the focus ends,
// the zoom, which CAs became copies and what was laid out again.

#include "ui/mouse_tools.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/ca.h"
#include "render/colors.h"
#include "tests/engine/population_fixture.h"
#include "tests/support/ca_peer.h"

namespace tivra {
namespace {

constexpr int kFocus = 4;    // the focus before every click: the middle tile
constexpr int kBeyond = -1;  // a point more than 5 pixels from every tile
constexpr int kWidth = 640;
constexpr int kHeight = 480;

enum class Button { kLeft, kRight };

struct Click {
  const char* what;
  int mode;
  bool zoomed;  // before the click
  Button button;
  int at;  // the tile clicked, or kBeyond
  int focus_after;
  bool zoomed_after;
  int relayouts;  // asked of the window
  int clears;
  std::set<int> copies;  // CAs made (mutated) copies of the source
  bool relocated;        // the tool laid the tiles out itself
  bool refresh;          // a panel refresh was asked for
};

const std::set<int> kAllBut2{0, 1, 3, 4, 5, 6, 7, 8};
const std::set<int> kAllBut4{0, 1, 2, 3, 5, 6, 7, 8};

const Click kClicks[] = {
    {"pick: left on the focus zooms it",
     kPickAndZoom,
     false,
     Button::kLeft,
     kFocus,
     kFocus,
     true,
     1,
     0,
     {},
     false,
     false},
    {"pick: left beyond every tile counts as the focus",
     kPickAndZoom,
     false,
     Button::kLeft,
     kBeyond,
     kFocus,
     true,
     1,
     0,
     {},
     false,
     false},
    {"pick: left on another tile moves the focus",
     kPickAndZoom,
     false,
     Button::kLeft,
     2,
     2,
     false,
     0,
     0,
     {},
     false,
     true},
    {"pick: left while zoomed only refreshes",
     kPickAndZoom,
     true,
     Button::kLeft,
     kFocus,
     kFocus,
     true,
     0,
     0,
     {},
     false,
     true},
    {"pick: left on another tile while zoomed keeps the focus",
     kPickAndZoom,
     true,
     Button::kLeft,
     2,
     kFocus,
     true,
     0,
     0,
     {},
     false,
     true},
    {"pick: right while zoomed returns to the tiles",
     kPickAndZoom,
     true,
     Button::kRight,
     2,
     kFocus,
     false,
     1,
     0,
     {},
     false,
     false},
    {"pick: right while tiled does nothing",
     kPickAndZoom,
     false,
     Button::kRight,
     2,
     kFocus,
     false,
     0,
     0,
     {},
     false,
     false},
    {"an unknown mode picks and zooms",
     999,
     false,
     Button::kLeft,
     2,
     2,
     false,
     0,
     0,
     {},
     false,
     true},
    {"copy mutations: left gives the pick the focus and copies it to all", kCopyMutate, false,
     Button::kLeft, 2, 2, false, 0, 1, kAllBut2, false, false},
    {"copy mutations: left on the focus copies the focus", kCopyMutate, false, Button::kLeft,
     kFocus, kFocus, false, 0, 1, kAllBut4, false, false},
    {"copy mutations: right does nothing",
     kCopyMutate,
     false,
     Button::kRight,
     2,
     kFocus,
     false,
     0,
     0,
     {},
     false,
     false},
    {"copy onto: left copies the focus onto the pick",
     kCopyOnto,
     false,
     Button::kLeft,
     7,
     kFocus,
     false,
     0,
     1,
     {7},
     true,
     false},
    {"copy onto: left on the focus copies nothing",
     kCopyOnto,
     false,
     Button::kLeft,
     kFocus,
     kFocus,
     false,
     0,
     1,
     {},
     true,
     false},
    {"copy onto: left beyond every tile copies nothing",
     kCopyOnto,
     false,
     Button::kLeft,
     kBeyond,
     kFocus,
     false,
     0,
     1,
     {},
     true,
     false},
    {"copy onto: right moves the focus",
     kCopyOnto,
     false,
     Button::kRight,
     7,
     7,
     false,
     0,
     0,
     {},
     false,
     true},
    {"copy onto: right while zoomed keeps the focus",
     kCopyOnto,
     true,
     Button::kRight,
     7,
     kFocus,
     true,
     0,
     0,
     {},
     false,
     true},
};

struct Tile {
  int minx, miny, maxx, maxy, horz_count;
  bool operator==(const Tile&) const = default;
};

Tile TileOf(const CA& ca) {
  return {testing::CAPeer::Minx(ca), testing::CAPeer::Miny(ca), testing::CAPeer::Maxx(ca),
          testing::CAPeer::Maxy(ca), testing::CAPeer::HorzCount(ca)};
}

// Nine CAs of nine different types, so that a copy shows as the source's type;
// the focus is the middle one, a Standard CA; a few ticks have run, so that
// the rows are no longer at the start of their tiles.
struct ToolFixture : testing::PopulationFixture {
  explicit ToolFixture(bool zoomed) : PopulationFixture(kWidth, kHeight) {
    const int types[9] = {kReversible, 12, 13, 14, kStandard, 15, 16, 17, 18};
    for (int i = 0; i < 9; ++i) ca(i).Settype(types[i]);
    testing::MakeDigital(ca(kFocus), kStandard, 1, 2);
    pop->Setfocus(wbm.Window(), &ca(kFocus));
    pop->Locate(kWidth, kHeight);
    for (int i = 0; i < 9; ++i) tiles[i] = TileOf(ca(i));
    if (zoomed) {
      pop->Zoom(1);
      pop->Locate(kWidth, kHeight);  // what the window's re-layout does
    }
    for (int t = 0; t < 4; ++t) pop->Update_and_Show(wbm.Window());
    wbm.Window().TakeDamage();
    host.TakePanelRefresh();
  }

  int Index(const CA* c) const {
    for (int i = 0; i < kMaxCAs; ++i) {
      if (pop->GetCA(i) == c) return i;
    }
    return -1;
  }
  uint32_t FrameAt(int tile) const {
    return wbm.Window().Pixels().ColorAt(tiles[tile].minx - 1, tiles[tile].miny - 1);
  }

  Tile tiles[9];
};

TEST(MouseTools, ClicksInEachModeMoveFocusZoomCopyAndLayOutAsTheModeSays) {
  for (const Click& c : kClicks) {
    SCOPED_TRACE(c.what);
    ToolFixture f(c.zoomed);
    int rows_before[9];
    for (int i = 0; i < 9; ++i) rows_before[i] = testing::CAPeer::RowNumber(f.ca(i));

    // The source of copy mutations is the pick, of copy onto the focus; no
    // other CA has its type before the click.
    const int source = c.mode == kCopyMutate ? c.focus_after : kFocus;
    const int source_type = f.ca(source).Gettype();

    int x = 5000, y = 5000;
    if (c.at != kBeyond) {
      const Tile& t = f.tiles[c.at];
      x = (t.minx + t.maxx) / 2;
      y = (t.miny + t.maxy) / 2;
    }
    ToolContext context{f.pop.get(), &f.wbm.Window(), &f.host};
    std::unique_ptr<MouseTool> tool = MakeTool(c.mode);
    if (c.button == Button::kLeft) {
      tool->LeftPress(context, x, y);
    } else {
      tool->RightPress(context, x, y);
    }

    EXPECT_EQ(f.Index(f.pop->FocusCA()), c.focus_after);
    EXPECT_EQ(f.pop->Getzoom() != 0, c.zoomed_after);
    EXPECT_EQ(f.host.relayouts, c.relayouts);
    EXPECT_EQ(f.host.clears, c.clears);
    EXPECT_EQ(f.host.PanelRefreshRequested(), c.refresh);

    std::set<int> copies;
    for (int i = 0; i < 9; ++i) {
      if (i != source && f.ca(i).Gettype() == source_type) copies.insert(i);
    }
    EXPECT_EQ(copies, c.copies);

    // Laying out again puts every shown CA back on its tile with its rows
    // starting afresh (the copy must not keep drawing where the old CA was);
    // without it the rows carry on where they were.
    for (int i = 0; i < 9; ++i) {
      SCOPED_TRACE("CA " + std::to_string(i));
      const CA& ca = f.ca(i);
      if (c.relocated) {
        EXPECT_EQ(TileOf(ca), f.tiles[i]);
        EXPECT_EQ(testing::CAPeer::RowNumber(ca), testing::CAPeer::Maxy(ca) - 2);
        EXPECT_EQ(testing::CAPeer::ComputedLines(ca), 0);
      } else {
        EXPECT_EQ(testing::CAPeer::RowNumber(ca), rows_before[i]);
      }
    }

    // Moving the focus moves the white frame.
    if (!c.zoomed && c.focus_after != kFocus) {
      EXPECT_EQ(f.FrameAt(c.focus_after), kWhite);
      EXPECT_EQ(f.FrameAt(kFocus), kBlack);
    }
  }
}

}  // namespace
}  // namespace tivra
