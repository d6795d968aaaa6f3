// Rows kept packed inside the CA between steps, held against the byte step:
// two populations from one seed run the same script, one with every row
// stepped as bytes, and after every tick and every command they must hold
// the same rows in every ring buffer, the same counts, scores and entropies,
// and the same picture in the bitmap and the window. The commands are the
// ones that read or write rows outside the step, or move the ring; the last
// turns one CA into a wave on short tiles, whose counts take their own way.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/ca_testing.h"
#include "engine/calist.h"
#include "engine/random.h"
#include "render/bitmap.h"
#include "tests/engine/population_fixture.h"
#include "tests/support/ca_peer.h"
#include "tests/support/fake_host.h"
#include "tests/support/random_state.h"
#include "tests/support/test_random.h"

namespace tivra {
namespace {

using testing::CAPeer;
using testing::MakeDigital;
using testing::RandomState;

// Four tiles of about 700 cells: wide enough for every radius to keep its
// rows packed.
constexpr int kClientW = 1400;
constexpr int kClientH = 300;

struct World {
  explicit World(bool bytes)
      : as_bytes(bytes), host(kClientW, kClientH), wbm(kClientW, kClientH, 0) {}
  bool as_bytes;
  testing::FakeHost host;
  WindowBitmap wbm;
  std::unique_ptr<CAlist> pop;
};

class KeptTwins {
 public:
  explicit KeptTwins(uint16_t seed) : bytes_(true), kept_(false) {
    rseed(testing::Rng(), seed);
    draws_ = RandomState::Now();
    Both([](World& w) {
      w.pop = std::make_unique<CAlist>(&w.host, kMaxCAs, testing::Rng());
      w.pop->SetWindowBitmap(&w.wbm);
      w.pop->Changecount(4);
      w.pop->Locate(kClientW, kClientH);
      w.pop->ClearPicture(w.wbm.Window(), kClientW, kClientH);
    });
  }
  ~KeptTwins() { ca_step_without_packing = false; }

  // CA i of the packed world holds rows only packed, as it should after a
  // step that kept its rows (asked before Same(), which makes the bytes).
  bool KeptRowsHeld(int i) const { return CAPeer::KeptBehind(*kept_.pop->GetCA(i)) != 0; }

  void Both(const std::function<void(World&)>& f) {
    World* worlds[2] = {&bytes_, &kept_};
    RandomState after[2];
    for (int k = 0; k < 2; ++k) {
      draws_.Restore();
      ca_step_without_packing = worlds[k]->as_bytes;
      f(*worlds[k]);
      after[k] = RandomState::Now();
    }
    ca_step_without_packing = false;
    ASSERT_TRUE(after[0] == after[1]) << "the two ways drew different random numbers";
    draws_ = after[0];
  }

  // Pictures first (the rows are read through the peer, which makes their
  // bytes and so changes how the next step starts), then the records.
  ::testing::AssertionResult Same() {
    const Rect all{0, 0, kClientW - 1, kClientH - 1};
    std::vector<uint32_t> a(kClientW * kClientH), b(kClientW * kClientH);
    for (int raster = 0; raster < 2; ++raster) {
      const Raster& ra = raster == 0 ? bytes_.wbm.Bitmap() : bytes_.wbm.Window().Pixels();
      const Raster& rb = raster == 0 ? kept_.wbm.Bitmap() : kept_.wbm.Window().Pixels();
      ra.Read(all, a.data(), kClientW);
      rb.Read(all, b.data(), kClientW);
      if (a != b) return ::testing::AssertionFailure() << (raster == 0 ? "bitmap" : "window");
    }
    if (bytes_.wbm.Window().TakeDamage() != kept_.wbm.Window().TakeDamage())
      return ::testing::AssertionFailure() << "damage";
    for (int i = 0; i < kMaxCAs; ++i) {
      const CA& x = *bytes_.pop->GetCA(i);
      const CA& y = *kept_.pop->GetCA(i);
      if (std::memcmp(x.Getsourcerow(), y.Getsourcerow(), W) != 0)
        return ::testing::AssertionFailure() << "source row of CA " << i;
      if (std::memcmp(x.Getpastrow(), y.Getpastrow(), W) != 0)
        return ::testing::AssertionFailure() << "past row of CA " << i;
      if (x.Getscore() != y.Getscore() || x.Getentropy() != y.Getentropy())
        return ::testing::AssertionFailure() << "score or entropy of CA " << i;
      if (std::memcmp(CAPeer::Freqlookup(x).get(), CAPeer::Freqlookup(y).get(),
                      sizeof(uint32_t) * kLookupSize) != 0 ||
          CAPeer::Cellcount(x) != CAPeer::Cellcount(y)) {
        return ::testing::AssertionFailure() << "counts of CA " << i;
      }
      if (CAPeer::Sourcerowindex(x) != CAPeer::Sourcerowindex(y) ||
          CAPeer::Pastrowindex(x) != CAPeer::Pastrowindex(y))
        return ::testing::AssertionFailure() << "ring of CA " << i;
      for (int slot = 0; slot < 16; ++slot) {
        if (std::memcmp(CAPeer::Rowbuffer(x)[slot].get(), CAPeer::Rowbuffer(y)[slot].get(), W) !=
            0) {
          return ::testing::AssertionFailure() << "row buffer " << slot << " of CA " << i;
        }
      }
    }
    return ::testing::AssertionSuccess();
  }

 private:
  World bytes_;
  World kept_;
  RandomState draws_;
};

struct Command {
  int tick;
  const char* name;
  std::function<void(World&)> run;
};

CA& Ca(World& w, int i) { return *w.pop->GetCA(i); }

int read_cells = 0;

// Between the commands the kept world runs on packed rows for many ticks;
// the records are compared only every `kCheckEvery` ticks, as the peer's
// reads make the bytes of every row.
constexpr int kCheckEvery = 23;

std::vector<Command> Script(int mode) {
  return {
      {1, "view",
       [mode](World& w) {
         if (mode == 0) {
           w.pop->SetDrawing(false);
         } else {
           w.pop->Setviewmode(mode);
         }
       }},
      {30, "a cell written", [](World& w) { Ca(w, 0).Setsourcecell(5, 1); }},
      {41, "rows read", [](World& w) { read_cells += Ca(w, 1).Getsourcerow()[3]; }},
      {52, "wrap off", [](World& w) { Ca(w, 0).Setwrapflag(0); }},
      {64, "reversed", [](World& w) { Ca(w, 1).Reverse(); }},
      {75, "generator on", [](World& w) { Ca(w, 2).Setgeneratorflag(1); }},
      {90, "generator off", [](World& w) { Ca(w, 2).Setgeneratorflag(0); }},
      {101, "stripe tests",
       [](World& w) {
         w.pop->Setbreedflag(1);
         w.pop->Setstripekillflag(1);
       }},
      {130, "radius 2", [](World& w) { Ca(w, 0).Changeradiusandstates(2, 2); }},
      {142, "copy", [](World& w) { w.pop->CopyCA(w.pop->GetCA(1), w.pop->GetCA(3)); }},
      {155, "ring advanced alone", [](World& w) { Ca(w, 3).AdvanceRowRing(); }},
      {168, "zoom in",
       [](World& w) {
         w.pop->Setfocus(w.wbm.Window(), w.pop->GetCA(1));
         w.pop->Zoom(1);
         w.pop->Locate(kClientW, kClientH);
         w.pop->ClearPicture(w.wbm.Window(), kClientW, kClientH);
       }},
      {200, "zoom out",
       [](World& w) {
         w.pop->Zoom(0);
         w.pop->Locate(kClientW, kClientH);
         w.pop->ClearPicture(w.wbm.Window(), kClientW, kClientH);
       }},
      {210, "reseed", [](World& w) { Ca(w, 0).Seed(); }},
      {222, "narrower", [](World& w) { w.pop->Locate(kClientW - 170, kClientH); }},
      {240, "four states", [](World& w) { Ca(w, 2).Changeradiusandstates(1, 4); }},
      {250, "two again", [](World& w) { Ca(w, 2).Changeradiusandstates(3, 2); }},
      {260, "ring restarted", [](World& w) { Ca(w, 0).RestartRowRing(); }},
      // Short wave rows count their bytes straight into the counts; the
      // plain world counts them through four tables.
      {270, "wave on short tiles",
       [](World& w) {
         Ca(w, 3).Settype(kWaveEquation);
         w.pop->Locate(400, kClientH);
         w.pop->ClearPicture(w.wbm.Window(), kClientW, kClientH);
       }},
  };
}

class KeptRows : public ::testing::TestWithParam<int> {};

TEST_P(KeptRows, EqualTheByteStepThroughEveryCommand) {
  const int mode = GetParam();
  KeptTwins twins(777);
  twins.Both([](World& w) {
    MakeDigital(Ca(w, 0), kStandard, 1, 2);
    MakeDigital(Ca(w, 1), kReversible, 1, 2);
    MakeDigital(Ca(w, 2), kStandard, 3, 2);
    MakeDigital(Ca(w, 3), kReversible, 3, 2);
    Ca(w, 0).Setwrapflag(1);
    w.pop->Locate(kClientW, kClientH);
    w.pop->ClearPicture(w.wbm.Window(), kClientW, kClientH);
  });
  ASSERT_TRUE(twins.Same());
  twins.Both([](World& w) { w.pop->Update_and_Show(w.wbm.Window()); });
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(twins.KeptRowsHeld(i)) << "CA " << i;
  const std::vector<Command> script = Script(mode);
  size_t next = 0;
  for (int tick = 1; tick <= 300; ++tick) {
    bool check = tick % kCheckEvery == 0;
    while (next < script.size() && script[next].tick == tick) {
      SCOPED_TRACE(script[next].name);
      twins.Both(script[next].run);
      ++next;
      check = true;
    }
    twins.Both([](World& w) { w.pop->Update_and_Show(w.wbm.Window()); });
    if (check) {
      ASSERT_TRUE(twins.Same()) << "tick " << tick;
    }
  }
  ASSERT_TRUE(twins.Same());
}

// Rules that make stripes in every way the test looks for them: a row
// that dies out, one that stands still, rows that move by one and by three
// cells a row (found around the ring's wrap), and a busy reversible rule;
// the stripe test on the packed rows must find what the one on bytes finds,
// or the scores, the rules the kill draws and the random numbers part.
struct StripeCase {
  const char* name;
  int client_width;
  bool kill;
};

class KeptStripes : public ::testing::TestWithParam<StripeCase> {};

TEST_P(KeptStripes, FindWhatTheByteTestFinds) {
  const StripeCase c = GetParam();
  KeptTwins twins(31);
  twins.Both([&](World& w) {
    w.pop->Setviewmode(kCycleDown);
    MakeDigital(Ca(w, 0), kStandard, 1, 2);
    MakeDigital(Ca(w, 1), kStandard, 1, 2);
    MakeDigital(Ca(w, 2), kStandard, 3, 2);
    MakeDigital(Ca(w, 3), kReversible, 2, 2);
    for (int code = 0; code < 8; ++code) {
      CAPeer::Lookup(Ca(w, 0))[code] = static_cast<uint8_t>((code >> 2) & (code >> 1) & code & 1);
      CAPeer::Lookup(Ca(w, 1))[code] = static_cast<uint8_t>((code >> 1) & 1);
    }
    for (int code = 0; code < 128; ++code)
      CAPeer::Lookup(Ca(w, 2))[code] = static_cast<uint8_t>((code >> 6) & 1);
    w.pop->Setbreedflag(1);
    w.pop->Setstripekillflag(c.kill ? 1 : 0);
    w.pop->Locate(c.client_width, kClientH);
    w.pop->ClearPicture(w.wbm.Window(), kClientW, kClientH);
  });
  for (int tick = 1; tick <= 160; ++tick) {
    twins.Both([](World& w) { w.pop->Update_and_Show(w.wbm.Window()); });
    if (tick == 1) {
      for (int i = 0; i < 4; ++i) EXPECT_TRUE(twins.KeptRowsHeld(i)) << "CA " << i;
    }
    if (tick % 40 == 0) {
      ASSERT_TRUE(twins.Same()) << "tick " << tick;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Widths, KeptStripes,
                         ::testing::Values(StripeCase{"Wide", kClientW, false},
                                           StripeCase{"WideKilled", kClientW, true},
                                           StripeCase{"OddWidth", 1345, false},
                                           StripeCase{"OddWidthKilled", 1345, true}),
                         [](const auto& tp) { return std::string(tp.param.name); });

// The stripe test on packed rows against a plain reading of what it looks
// for, on rings made to sit just on either side of a stripe: the newest row
// a shifted copy of an older one but for one cell (at the ends of the two
// pieces the comparison runs in, at word boundaries), and uniform but for
// one cell at the edges of the margin.
bool PlainStripe(const CA& ca) {
  const int n = ca.Gethorzcount();
  const int r = ca.Getradius();
  const int s = CAPeer::Sourcerowindex(ca);
  const uint8_t* row = CAPeer::Rowbuffer(ca)[s].get();
  bool uniform = true;
  for (int i = r; i < n - r; ++i) uniform = uniform && row[i] == row[r];
  if (uniform) return true;
  for (int j = 0; j < s; ++j) {
    const uint8_t* older = CAPeer::Rowbuffer(ca)[j].get();
    const int cone = std::min(r * (s - j), n - 1);
    for (int k = -cone; k <= cone; ++k) {
      bool same = true;
      for (int i = 0; i < n && same; ++i) same = row[i] == older[((i + k) % n + n) % n];
      if (same) return true;
    }
  }
  return false;
}

TEST(KeptStripeTest, FindsWhatAPlainReadingFinds) {
  uint32_t state = 12345;
  auto bit = [&state] {
    state = state * 1103515245u + 12345u;
    return static_cast<uint8_t>((state >> 16) & 1);
  };
  int stripes = 0;
  int cases = 0;
  for (int n : {130, 191, 256, 318}) {
    for (int radius : {1, 3}) {
      for (int shift : {0, 1, -2, 7, -9}) {
        for (int flip : {-1, 0, 5, 63, 64, n - 1, n - 10}) {
          CA ca(nullptr, testing::Rng());
          MakeDigital(ca, kStandard, radius, 2);
          CAPeer::HorzCount(ca) = n;
          CAPeer::Sourcerowindex(ca) = 15;
          auto& rows = CAPeer::Rowbuffer(ca);
          for (int k = 0; k < 15; ++k) {
            for (int i = 0; i < n; ++i) rows[k][i] = bit();
          }
          // Row 15: row 12 read `shift` cells further right, one cell flipped.
          for (int i = 0; i < n; ++i) rows[15][i] = rows[12][((i + shift) % n + n) % n];
          if (flip >= 0) rows[15][flip] ^= 1;
          for (bool uniform : {false, true}) {
            if (uniform) {
              for (int i = 0; i < n; ++i) rows[15][i] = i < radius || i >= n - radius ? bit() : 1;
              if (flip >= 0 && flip < n) rows[15][std::clamp(flip, radius, n - radius - 1)] = 0;
            }
            const bool expected = PlainStripe(ca);
            CAPeer::PackRing(ca);
            bool found = !expected;
            ASSERT_TRUE(CAPeer::KeptStripeTest(ca, found));
            EXPECT_EQ(found, expected) << "n " << n << " radius " << radius << " shift " << shift
                                       << " flip " << flip << (uniform ? " uniform" : "");
            stripes += expected ? 1 : 0;
            ++cases;
          }
        }
      }
    }
  }
  // Both answers came up, or the cases mean nothing.
  EXPECT_GT(stripes, 0);
  EXPECT_LT(stripes, cases);
}

INSTANTIATE_TEST_SUITE_P(EveryView, KeptRows,
                         ::testing::Values(int{kCycleDown}, int{kScrollUp}, int{kWireView},
                                           int{kGraphView}, 0),
                         [](const auto& tp) { return testing::ViewName(tp.param); });

}  // namespace
}  // namespace tivra
