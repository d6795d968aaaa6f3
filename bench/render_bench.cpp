// The bitmap's block operations against a plain memcpy of the same bytes, and
// the drawing of one row per CA in each view mode against the bare row step,
// for 36 tiles in a 1920 x 1080 client area; and the bitmap's part of three
// scroll-up ticks alone, for 36 tiles at 1920 x 1080 and at 640 x 480.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/ca.h"
#include "engine/calist.h"
#include "engine/random.h"
#include "render/bitmap.h"
#include "tests/support/ca_peer.h"
#include "tests/support/fake_host.h"
#include "tests/support/test_random.h"

namespace tivra {
namespace {

constexpr int kCx = 1920;
constexpr int kCy = 1080;

void SetBytes(benchmark::State& state, int64_t pixels) {
  state.SetBytesProcessed(state.iterations() * pixels * static_cast<int64_t>(sizeof(uint32_t)));
}

struct Population {
  Population(int cx = kCx, int cy = kCy) : host(cx, cy), wbm(kCx, kCy, 0) {
    rseed(testing::Rng(), 1946);
    pop = std::make_unique<CAlist>(&host, kMaxCAs, testing::Rng());
    pop->SetWindowBitmap(&wbm);
    pop->Changecount(36);
    pop->Locate(cx, cy);
    for (int i = 0; i < 36; ++i) {
      pop->GetCA(i)->Settype(kStandard);
      pop->GetCA(i)->Changeradiusandstates(1, 2);
    }
  }
  int64_t TiledPixels() const {
    const CA& a = *pop->GetCA(0);
    const CA& b = *pop->GetCA(35);
    return static_cast<int64_t>(testing::CAPeer::Maxx(b) - testing::CAPeer::Minx(a) + 1) *
           (testing::CAPeer::Maxy(b) - testing::CAPeer::Miny(a) + 1);
  }
  testing::FakeHost host;
  WindowBitmap wbm;
  std::unique_ptr<CAlist> pop;
};

void BM_Memcpy(benchmark::State& state) {
  std::vector<uint32_t> src(static_cast<size_t>(kCx) * kCy, 1), dst(src.size());
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), src.size() * sizeof(uint32_t));
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  SetBytes(state, static_cast<int64_t>(src.size()));
}
BENCHMARK(BM_Memcpy);

void BM_BitBltWholeWindow(benchmark::State& state) {
  WindowBitmap wbm(kCx, kCy, 0);

  for (auto _ : state) {
    wbm.WBMBitBlt(wbm.Window(), 0, 0, kCx - 1, kCy - 1);
    wbm.Window().TakeDamage();
    benchmark::ClobberMemory();
  }
  SetBytes(state, static_cast<int64_t>(kCx) * kCy);
}
BENCHMARK(BM_BitBltWholeWindow);

// Every tile scrolled up by 3 pixels, as the scroll-up view does every third row.
void BM_BumpupAllTiles(benchmark::State& state) {
  Population p;
  int64_t moved = 0;
  for (int i = 0; i < 36; ++i) {
    const CA& ca = *p.pop->GetCA(i);
    moved +=
        static_cast<int64_t>(testing::CAPeer::HorzCount(ca)) * (testing::CAPeer::VertCount(ca) - 3);
  }
  for (auto _ : state) {
    for (int i = 0; i < 36; ++i) {
      const CA& ca = *p.pop->GetCA(i);
      p.wbm.WBMBumpup(testing::CAPeer::Minx(ca), testing::CAPeer::Miny(ca),
                      testing::CAPeer::Maxx(ca), testing::CAPeer::Maxy(ca), 3);
    }
    benchmark::ClobberMemory();
  }
  SetBytes(state, moved);
}
BENCHMARK(BM_BumpupAllTiles);

void BM_ClearSectionAllTiles(benchmark::State& state) {
  Population p;
  for (auto _ : state) {
    for (int i = 0; i < 36; ++i) {
      const CA& ca = *p.pop->GetCA(i);
      p.wbm.ClearSection(testing::CAPeer::Minx(ca), testing::CAPeer::Miny(ca),
                         testing::CAPeer::Maxx(ca), testing::CAPeer::Maxy(ca));
    }
    benchmark::ClobberMemory();
  }
  const CA& ca = *p.pop->GetCA(0);
  SetBytes(state, 36 * static_cast<int64_t>(testing::CAPeer::HorzCount(ca)) *
                      testing::CAPeer::VertCount(ca));
}
BENCHMARK(BM_ClearSectionAllTiles);

// Three ticks of the scroll-up view as the bitmap sees them, without the row
// steps: every tile scrolled by 3 pixels, its three bottom rows drawn one
// tick after another, and the tiled area presented (streamed, as the view
// does). Arguments: client width (1920 or 640), way (0 the program's: rings,
// owed rows, only the drawn rows copied; 1 plain: pixels moved, the whole
// area copied).
void BM_ScrollUpCycle(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  Population p(width, width == 640 ? 480 : kCy);
  present_whole_areas = state.range(1) != 0;
  const CA& first = *p.pop->GetCA(0);
  const CA& last = *p.pop->GetCA(35);
  int64_t drawn = 0;
  for (int i = 0; i < 36; ++i) drawn += 3 * testing::CAPeer::HorzCount(*p.pop->GetCA(i));
  WindowSurface& dc = p.wbm.Window();
  uint32_t color = 0;
  for (auto _ : state) {
    for (int row = 0; row < 3; ++row) {
      for (int i = 0; i < 36; ++i) {
        const CA& ca = *p.pop->GetCA(i);
        const int minx = testing::CAPeer::Minx(ca);
        const int maxy = testing::CAPeer::Maxy(ca);
        const int n = testing::CAPeer::HorzCount(ca);
        if (row == 0) {
          p.wbm.ScrollUp(minx, testing::CAPeer::Miny(ca), testing::CAPeer::Maxx(ca), maxy, 3);
        }
        uint32_t* pixels = p.wbm.PaintRow(minx, maxy - 2 + row, n);
        std::fill(pixels, pixels + n, PixelFromColor(++color));
      }
    }
    p.wbm.WBMStreamBlt(dc, testing::CAPeer::Minx(first), testing::CAPeer::Miny(first),
                       testing::CAPeer::Maxx(last), testing::CAPeer::Maxy(last));
    benchmark::DoNotOptimize(dc.TakeDamage());
  }
  present_whole_areas = false;
  state.counters["rows_drawn/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * 3 * 36, benchmark::Counter::kIsRate);
  SetBytes(state, drawn);
}
BENCHMARK(BM_ScrollUpCycle)
    ->ArgNames({"width", "plain"})
    ->Args({1920, 0})
    ->Args({1920, 1})
    ->Args({640, 0})
    ->Args({640, 1})
    ->Unit(benchmark::kMicrosecond);

// One row step of each of the 36 CAs without drawing.
void BM_RowStepsOnly(benchmark::State& state) {
  Population p;
  int64_t cells = 0;
  for (int i = 0; i < 36; ++i) cells += testing::CAPeer::HorzCount(*p.pop->GetCA(i));
  for (auto _ : state) {
    for (int i = 0; i < 36; ++i) p.pop->GetCA(i)->StandardRow();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * cells);
}
BENCHMARK(BM_RowStepsOnly);

// One row step and its drawing for each of the 36 CAs, in view mode range(0).
void BM_RowStepsAndShow(benchmark::State& state) {
  Population p;
  p.pop->Setviewmode(static_cast<int>(state.range(0)));
  int64_t cells = 0;
  for (int i = 0; i < 36; ++i) cells += testing::CAPeer::HorzCount(*p.pop->GetCA(i));
  for (auto _ : state) {
    for (int i = 0; i < 36; ++i) {
      CA& ca = *p.pop->GetCA(i);
      ca.StandardRow();
      ca.Show(p.wbm.Window());
    }
    p.wbm.Window().TakeDamage();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * cells);
}
BENCHMARK(BM_RowStepsAndShow)->Arg(kCycleDown)->Arg(kScrollUp)->Arg(kWireView)->Arg(kGraphView);

// The drawing alone: one Show for each of the 36 CAs, in view mode range(0).
void BM_ShowOnly(benchmark::State& state) {
  Population p;
  p.pop->Setviewmode(static_cast<int>(state.range(0)));
  int64_t cells = 0;
  for (int i = 0; i < 36; ++i) cells += testing::CAPeer::HorzCount(*p.pop->GetCA(i));
  for (auto _ : state) {
    for (int i = 0; i < 36; ++i) p.pop->GetCA(i)->Show(p.wbm.Window());
    p.wbm.Window().TakeDamage();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * cells);
}
BENCHMARK(BM_ShowOnly)->Arg(kCycleDown)->Arg(kScrollUp)->Arg(kWireView)->Arg(kGraphView);

}  // namespace
}  // namespace tivra
