// The bitmap's block operations against a plain memcpy of the same bytes, and
// the drawing of one row per CA in each view mode against the bare row step,
// for 36 tiles in a 1920 x 1080 client area.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/ca.h"
#include "engine/calist.h"
#include "engine/random.h"
#include "render/bitmap.h"
#include "tests/support/ca_peer.h"
#include "tests/support/fake_host.h"

namespace tivra {
namespace {

constexpr int kCx = 1920;
constexpr int kCy = 1080;

void SetBytes(benchmark::State& state, int64_t pixels) {
  state.SetBytesProcessed(state.iterations() * pixels * static_cast<int64_t>(sizeof(uint32_t)));
}

struct Population {
  Population() : host(kCx, kCy), wbm(kCx, kCy, 0) {
    rseed(1946);
    pop = std::make_unique<CAlist>(&host, kMaxCAs);
    pop->SetWindowBitmap(&wbm);
    pop->Changecount(36);
    pop->Locate(kCx, kCy);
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
