// The picture drawn with scrolling rings, presents of what changed and graph
// dots moved one by one, held pixel for pixel against the plain way (pixels
// moved, whole rectangles copied, graph tiles redrawn) over hundreds of
// ticks: two populations from one seed run the same script, each tick and
// each command given to both from the same random state.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/calist.h"
#include "engine/host.h"
#include "engine/random.h"
#include "render/bitmap.h"
#include "render/graph_dots.h"
#include "tests/engine/population_fixture.h"
#include "tests/support/ca_peer.h"
#include "tests/support/fake_host.h"
#include "tests/support/random_state.h"
#include "tests/support/test_random.h"

namespace tivra {
namespace {

using testing::FakeHost;
using testing::MakeDigital;
using testing::RandomState;

constexpr int kBitmapW = 400;
constexpr int kBitmapH = 300;

// One population with its own host and bitmap, drawn one way or the other.
struct World {
  World(bool plain_way, int client_width, int client_height)
      : plain(plain_way), host(client_width, client_height), wbm(kBitmapW, kBitmapH, 0) {}
  bool plain;
  FakeHost host;
  WindowBitmap wbm;
  std::unique_ptr<CAlist> pop;
  int width = 0;
  int height = 0;
};

// Both worlds, given every step from the same random state.
class Twins {
 public:
  Twins(int width, int height, uint16_t seed)
      : plain_(true, width, height), rings_(false, width, height) {
    rseed(testing::Rng(), seed);
    state_ = RandomState::Now();
    Both([&](World& w) {
      w.pop = std::make_unique<CAlist>(&w.host, kMaxCAs, testing::Rng());
      w.pop->SetWindowBitmap(&w.wbm);
      Resize(w, width, height);
    });
  }
  ~Twins() { present_whole_areas = false; }

  // f run on each world; afterwards both must have drawn the same numbers.
  void Both(const std::function<void(World&)>& f) {
    RandomState after[2];
    World* worlds[2] = {&plain_, &rings_};
    for (int k = 0; k < 2; ++k) {
      state_.Restore();
      present_whole_areas = worlds[k]->plain;
      f(*worlds[k]);
      after[k] = RandomState::Now();
    }
    present_whole_areas = false;
    ASSERT_TRUE(after[0] == after[1]) << "the two ways drew different random numbers";
    state_ = after[0];
  }

  // What the main window does on a size message.
  static void Resize(World& w, int width, int height) {
    w.host.SetClientSize(width, height);
    w.width = width;
    w.height = height;
    w.pop->Locate(width, height);
    w.pop->ClearPicture(w.wbm.Window(), width, height);
  }

  // Window and bitmap equal in both worlds, read as everyone reads them; in
  // the world with rings, every window pixel that changed since the last
  // check lies in the damage it reported. A look at the bitmap makes the
  // copies a scroll still owes; `bitmaps` false leaves them owed.
  ::testing::AssertionResult Same(bool bitmaps = true) {
    const Rect all{0, 0, kBitmapW - 1, kBitmapH - 1};
    std::vector<uint32_t> a(kBitmapW * kBitmapH), b(kBitmapW * kBitmapH);
    plain_.wbm.Window().Pixels().Read(all, a.data(), kBitmapW);
    rings_.wbm.Window().Pixels().Read(all, b.data(), kBitmapW);
    for (size_t i = 0; i < a.size(); ++i) {
      if (a[i] != b[i]) {
        return ::testing::AssertionFailure()
               << "window differs at " << i % kBitmapW << "," << i / kBitmapW;
      }
    }
    const std::vector<Rect> damage = rings_.wbm.Window().TakeDamage();
    plain_.wbm.Window().TakeDamage();
    if (!shown_.empty()) {
      for (size_t i = 0; i < b.size(); ++i) {
        if (b[i] == shown_[i]) continue;
        const int x = static_cast<int>(i % kBitmapW);
        const int y = static_cast<int>(i / kBitmapW);
        bool covered = false;
        for (const Rect& r : damage) {
          covered = covered || (x >= r.left && x <= r.right && y >= r.top && y <= r.bottom);
        }
        if (!covered) {
          return ::testing::AssertionFailure()
                 << "changed pixel " << x << "," << y << " left out of the damage";
        }
      }
    }
    shown_ = b;
    if (!bitmaps) return ::testing::AssertionSuccess();
    plain_.wbm.Bitmap().Read(all, a.data(), kBitmapW);
    rings_.wbm.Bitmap().Read(all, b.data(), kBitmapW);
    for (size_t i = 0; i < a.size(); ++i) {
      if (a[i] != b[i]) {
        return ::testing::AssertionFailure()
               << "bitmap differs at " << i % kBitmapW << "," << i / kBitmapW;
      }
    }
    return ::testing::AssertionSuccess();
  }

  bool RingsUsed() const { return !rings_.wbm.Bitmap().Rings().empty(); }

 private:
  World plain_;
  World rings_;
  RandomState state_;
  std::vector<uint32_t> shown_;
};

// A command of the script, given at one tick.
struct Command {
  int tick;
  const char* name;
  std::function<void(World&)> run;
};

// The commands that change the picture outside the tick: resizes, zoom, the
// Clear command, the two copy tools, the focus, show velocity, the view
// changed with and without a Clear, a repaint between presents, more CAs.
std::vector<Command> Script(int mode) {
  auto other = [mode](int k) { return kCycleDown + (mode - kCycleDown + k) % 4; };
  return {
      {1, "view", [mode](World& w) { w.pop->Setviewmode(mode); }},
      {20, "repaint between presents",
       [](World& w) {
         w.wbm.Repaint(w.wbm.Window(), {0, 0, w.width - 1, w.height - 1});
       }},
      {24, "repaint one tick later",
       [](World& w) {
         w.wbm.Repaint(w.wbm.Window(), {0, 0, w.width - 1, w.height - 1});
       }},
      {28, "repaint of part, a tick later again",
       [](World& w) {
         w.wbm.Repaint(w.wbm.Window(), {0, 0, w.width / 2, w.height / 3});
       }},
      {35, "resize smaller", [](World& w) { Twins::Resize(w, 301, 205); }},
      {61, "zoom in",
       [](World& w) {
         w.pop->Zoom(1);
         Twins::Resize(w, w.width, w.height);
       }},
      {90, "zoom out",
       [](World& w) {
         w.pop->Zoom(0);
         Twins::Resize(w, w.width, w.height);
       }},
      {100, "show velocity", [](World& w) { w.pop->Setshowvelocity(1); }},
      {112, "clear", [](World& w) { w.pop->ClearPicture(w.wbm.Window(), w.width, w.height); }},
      {125, "copy onto",
       [](World& w) {
         w.pop->CopyCA(w.pop->FocusCA(), w.pop->GetCA(4));
         Twins::Resize(w, w.width, w.height);
       }},
      {140, "copy and mutate",
       [](World& w) {
         w.pop->Setfocus(w.wbm.Window(), w.pop->GetCA(2));
         w.pop->Copymutate();
         w.pop->ClearPicture(w.wbm.Window(), w.width, w.height);
       }},
      {151, "focus", [](World& w) { w.pop->Setfocus(w.wbm.Window(), w.pop->GetCA(5)); }},
      {170, "another view, no clear", [other](World& w) { w.pop->Setviewmode(other(1)); }},
      {190, "back, no clear", [mode](World& w) { w.pop->Setviewmode(mode); }},
      {200, "sixteen CAs",
       [](World& w) {
         w.pop->Changecount(16);
         w.pop->ClearPicture(w.wbm.Window(), w.width, w.height);
       }},
      {230, "resize larger", [](World& w) { Twins::Resize(w, 398, 297); }},
      {255, "a third view, no clear", [other](World& w) { w.pop->Setviewmode(other(2)); }},
      {262, "repaint between presents",
       [](World& w) {
         w.wbm.Repaint(w.wbm.Window(), {0, 0, w.width - 1, w.height - 1});
       }},
      {270, "back, no clear", [mode](World& w) { w.pop->Setviewmode(mode); }},
      {285, "charge again", [](World& w) { w.pop->Setshowvelocity(0); }},
  };
}

class PictureTest : public ::testing::TestWithParam<int> {};

// The script run in view `mode`, both worlds' windows compared at every
// tick and their bitmaps every `bitmap_ticks` ticks.
void RunScript(int mode, int bitmap_ticks) {
  Twins twins(318, 240, 4242);
  // Digital and analog CAs side by side, breeding so that rules change.
  twins.Both([](World& w) {
    MakeDigital(*w.pop->GetCA(0), kStandard, 1, 2);
    MakeDigital(*w.pop->GetCA(1), kReversible, 1, 2);
    MakeDigital(*w.pop->GetCA(3), kStandard, 3, 4);
    MakeDigital(*w.pop->GetCA(7), kStandard, 2, 16);
    w.pop->Setbreedflag(1);
    for (int k = 0; k < 11; ++k) w.pop->Setbreedcycle(-1);
    Twins::Resize(w, w.width, w.height);
  });
  ASSERT_TRUE(twins.Same());
  const std::vector<Command> script = Script(mode);
  size_t next = 0;
  bool rings_seen = false;
  for (int tick = 1; tick <= 300; ++tick) {
    while (next < script.size() && script[next].tick == tick) {
      SCOPED_TRACE(script[next].name);
      twins.Both(script[next].run);
      ASSERT_TRUE(twins.Same()) << "after " << script[next].name << " at tick " << tick;
      ++next;
    }
    twins.Both([](World& w) { w.pop->Update_and_Show(w.wbm.Window()); });
    const bool bitmaps = tick % bitmap_ticks == 0;
    ASSERT_TRUE(twins.Same(bitmaps)) << "tick " << tick;
    rings_seen = rings_seen || (bitmaps && twins.RingsUsed());
  }
  // The scroll-up runs must have turned rings, or nothing was compared.
  if (mode == kScrollUp) {
    EXPECT_TRUE(rings_seen);
  }
}

TEST_P(PictureTest, EqualsThePlainWayAtEveryTick) { RunScript(GetParam(), 1); }

// Between looks at the bitmap, scrolls leave copies owed over many ticks,
// presents and repaints among them.
TEST_P(PictureTest, EqualsThePlainWayWhenTheBitmapIsSeldomLookedAt) { RunScript(GetParam(), 7); }

// Wire lines that change little or not at all, so that only what changed of
// them is redrawn, then everything that must make a line whole again: a
// repaint, a Clear, new colours, the focus frame, a move of the tile.
TEST(PictureTest, QuietWireLinesEqualThePlainWay) {
  Twins twins(318, 240, 99);
  twins.Both([](World& w) {
    w.pop->Setviewmode(kWireView);
    for (int i = 0; i < 9; ++i) {
      CA& ca = *w.pop->GetCA(i);
      MakeDigital(ca, kStandard, 1, 2);
      switch (i % 3) {
        case 0:  // every cell keeps its state: a still line
          for (int c = 0; c < 8; ++c)
            testing::CAPeer::Lookup(ca)[c] = static_cast<uint8_t>((c >> 1) & 1);
          break;
        case 1:  // the majority of three: settles within a few rows
          for (int c = 0; c < 8; ++c)
            testing::CAPeer::Lookup(ca)[c] = std::popcount(static_cast<unsigned>(c)) >= 2;
          break;
        default:  // left as drawn: a busy line
          break;
      }
    }
    Twins::Resize(w, w.width, w.height);
  });
  ASSERT_TRUE(twins.Same());
  const std::vector<Command> script = {
      {10, "repaint",
       [](World& w) {
         w.wbm.Repaint(w.wbm.Window(), {0, 0, w.width - 1, w.height - 1});
       }},
      {20, "clear", [](World& w) { w.pop->ClearPicture(w.wbm.Window(), w.width, w.height); }},
      {30, "new colours",
       [](World& w) {
         w.pop->GetCA(0)->Setoldcolor();
         testing::CAPeer::Colortable(*w.pop->GetCA(3))[0] = 0x123456;
       }},
      {40, "focus", [](World& w) { w.pop->Setfocus(w.wbm.Window(), w.pop->GetCA(4)); }},
      {50, "resize", [](World& w) { Twins::Resize(w, 300, 222); }},
      {60, "repaint part",
       [](World& w) {
         w.wbm.Repaint(w.wbm.Window(), {0, 0, 150, 100});
       }},
  };
  size_t next = 0;
  for (int tick = 1; tick <= 80; ++tick) {
    while (next < script.size() && script[next].tick == tick) {
      twins.Both(script[next].run);
      ASSERT_TRUE(twins.Same()) << "after " << script[next].name;
      ++next;
    }
    twins.Both([](World& w) { w.pop->Update_and_Show(w.wbm.Window()); });
    ASSERT_TRUE(twins.Same()) << "tick " << tick;
  }
}

// The graph view's dots under everything that moves them besides a new row:
// states changed under the drawn dots (more, and fewer with the old values
// still drawn), tiles too short for a row per state, tiles reaching past the
// bitmap's edges, zoom, a view with rings over the tiles and back; each way
// the processor allows.
struct GraphLayout {
  const char* name;
  int width;
  int height;
  int count;
  bool without_avx2;
};

void PrintTo(const GraphLayout& layout, std::ostream* os) { *os << layout.name; }

class GraphPictureTest : public ::testing::TestWithParam<GraphLayout> {};

TEST_P(GraphPictureTest, EqualsThePlainWayAtEveryTick) {
  const GraphLayout& layout = GetParam();
  graph_dots_without_avx2 = layout.without_avx2;
  Twins twins(layout.width, layout.height, 777);
  twins.Both([&](World& w) {
    w.pop->Changecount(layout.count);
    MakeDigital(*w.pop->GetCA(0), kStandard, 1, 2);
    MakeDigital(*w.pop->GetCA(1), kReversible, 1, 2);
    MakeDigital(*w.pop->GetCA(2), kStandard, 1, 8);
    MakeDigital(*w.pop->GetCA(3), kStandard, 3, 4);
    MakeDigital(*w.pop->GetCA(5), kReversible, 2, 16);
    MakeDigital(*w.pop->GetCA(7), kStandard, 2, 16);
    w.pop->Setviewmode(kGraphView);
    Twins::Resize(w, w.width, w.height);
  });
  ASSERT_TRUE(twins.Same());
  const std::vector<Command> script = {
      {10, "more states under the dots",
       [](World& w) { w.pop->GetCA(0)->Changeradiusandstates(1, 4); }},
      {25, "fewer states under the dots",
       [](World& w) { w.pop->GetCA(7)->Changeradiusandstates(1, 2); }},
      {40, "repaint between presents",
       [](World& w) {
         w.wbm.Repaint(w.wbm.Window(), {0, 0, w.width - 1, w.height - 1});
       }},
      {55, "zoom in",
       [](World& w) {
         w.pop->Setfocus(w.wbm.Window(), w.pop->GetCA(3));
         w.pop->Zoom(1);
         Twins::Resize(w, w.width, w.height);
       }},
      {70, "states changed while zoomed",
       [](World& w) { w.pop->FocusCA()->Changeradiusandstates(1, 16); }},
      {80, "zoom out",
       [](World& w) {
         w.pop->Zoom(0);
         Twins::Resize(w, w.width, w.height);
       }},
      {95, "resize", [](World& w) { Twins::Resize(w, w.width - 37, w.height - 21); }},
      {110, "clear", [](World& w) { w.pop->ClearPicture(w.wbm.Window(), w.width, w.height); }},
      {120, "scroll up, no clear", [](World& w) { w.pop->Setviewmode(kScrollUp); }},
      {135, "graph again, no clear", [](World& w) { w.pop->Setviewmode(kGraphView); }},
      {150, "focus", [](World& w) { w.pop->Setfocus(w.wbm.Window(), w.pop->GetCA(1)); }},
      {165, "show velocity", [](World& w) { w.pop->Setshowvelocity(1); }},
      {180, "fewer CAs",
       [](World& w) {
         w.pop->Changecount(4);
         w.pop->ClearPicture(w.wbm.Window(), w.width, w.height);
       }},
  };
  size_t next = 0;
  for (int tick = 1; tick <= 200; ++tick) {
    while (next < script.size() && script[next].tick == tick) {
      twins.Both(script[next].run);
      ASSERT_TRUE(twins.Same()) << "after " << script[next].name << " at tick " << tick;
      ++next;
    }
    twins.Both([](World& w) { w.pop->Update_and_Show(w.wbm.Window()); });
    ASSERT_TRUE(twins.Same()) << "tick " << tick;
  }
  graph_dots_without_avx2 = false;
}

INSTANTIATE_TEST_SUITE_P(Layouts, GraphPictureTest,
                         ::testing::Values(GraphLayout{"NineTiles", 318, 240, 9, false},
                                           GraphLayout{"NineTilesWithoutAvx2", 318, 240, 9, true},
                                           GraphLayout{"ShortTiles", 398, 90, 36, false},
                                           GraphLayout{"PastTheBitmapsEdges", 460, 350, 16, false}),
                         [](const auto& tp) { return std::string(tp.param.name); });

INSTANTIATE_TEST_SUITE_P(EveryView, PictureTest,
                         ::testing::Values(int{kCycleDown}, int{kScrollUp}, int{kWireView},
                                           int{kGraphView}),
                         [](const auto& tp) { return testing::ViewName(tp.param); });

}  // namespace
}  // namespace tivra
