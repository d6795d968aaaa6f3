// A 2-state CA's row step as the tick takes it, rows kept packed inside the
// CA from step to step (the step, then the ring's advance), against the
// byte step of the same CA, timed in alternating blocks of rows in one run.
// The rows run on (they are not fed from a store), with counting on, so
// both ways step rows of the same kind.
//
// Arguments: radius, cells, reversible (1) or standard (0).

#include <benchmark/benchmark.h>

#include <chrono>

#include "engine/ca.h"
#include "engine/ca_testing.h"
#include "engine/random.h"
#include "tests/support/ca_peer.h"
#include "tests/support/test_random.h"

namespace {

using Clock = std::chrono::steady_clock;

void BM_KeptOverByteStep(benchmark::State& state) {
  const int radius = static_cast<int>(state.range(0));
  const int cells = static_cast<int>(state.range(1));
  const bool reversible = state.range(2) != 0;
  tivra::rseed(tivra::testing::Rng(), 1946);
  tivra::CA ca(nullptr, tivra::testing::Rng());
  ca.Settype(reversible ? tivra::kReversible : tivra::kStandard);
  ca.Changeradiusandstates(radius, 2);
  tivra::testing::CAPeer::HorzCount(ca) = cells;
  ca.Setwrapflag(1);
  ca.Setlambda(0.5f);
  ca.Seed();
  auto rows = [&](int n) {
    for (int k = 0; k < n; ++k) {
      if (reversible) {
        ca.ReversibleRow();
      } else {
        ca.StandardRow();
      }
      ca.AdvanceRowRing();
      benchmark::ClobberMemory();
    }
  };
  constexpr int kBlock = 64;
  Clock::duration bytes{}, kept{};
  int64_t blocks = 0;
  for (auto _ : state) {
    tivra::ca_step_without_packing = true;
    const auto t0 = Clock::now();
    rows(kBlock);
    const auto t1 = Clock::now();
    tivra::ca_step_without_packing = false;
    rows(kBlock);
    const auto t2 = Clock::now();
    bytes += t1 - t0;
    kept += t2 - t1;
    ++blocks;
  }
  const double stepped = static_cast<double>(blocks) * kBlock * cells;
  const double bytes_s = std::chrono::duration<double>(bytes).count();
  const double kept_s = std::chrono::duration<double>(kept).count();
  state.counters["byte_cells_per_s"] = stepped / bytes_s;
  state.counters["kept_cells_per_s"] = stepped / kept_s;
  state.counters["speedup"] = bytes_s / kept_s;
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"radius", "cells", "reversible"});
  for (int reversible : {0, 1}) {
    for (int cells : {4096, 640, 315, 200, 104, 64}) {
      for (int radius : {1, 2, 3}) b->Args({radius, cells, reversible});
    }
  }
}

BENCHMARK(BM_KeptOverByteStep)->Apply(Sizes)->Unit(benchmark::kMicrosecond);

}  // namespace
