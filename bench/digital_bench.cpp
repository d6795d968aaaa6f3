// The digital row step against the plain loop it replaces, measured in the
// same run on the same rows. The plain loop is the sliding code with one
// shift-mask-OR chain along the whole row, counting each cell as it goes.
//
// Each case evolves a seeded CA for a while (so that the rows look like a
// running CA, not like a random seed), keeps 14 consecutive rows, and then
// steps from those rows in turn into one target row. Before measuring, the
// fast row is checked against the plain loop for every kept row (rows,
// counters and cellcount); a case whose results differ reports an error.
//
// The row entries measured stop before the drawing (StandardRow and
// ReversibleRow); the full row steps add the generator step and Show.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/ca.h"
#include "engine/ca_packed.h"
#include "engine/ca_testing.h"
#include "engine/random.h"
#include "tests/support/ca_peer.h"
#include "tests/support/test_random.h"

namespace {

using tivra::CA;

constexpr int kInputRows = 14;
constexpr int kPastSlot = 14;
constexpr int kTargetSlot = 15;

// The row loop as first written: one code chain, counting each cell in turn.
void PlainRow(CA& ca, bool reversible) {
  const int n = tivra::testing::CAPeer::HorzCount(ca);
  const int r = tivra::testing::CAPeer::Radius(ca);
  const int sb = tivra::testing::CAPeer::Statebits(ca);
  const uint16_t mask = tivra::testing::CAPeer::Mask(ca);
  const int s = tivra::testing::CAPeer::States(ca);
  const uint8_t* src = tivra::testing::CAPeer::SourceRow(ca);
  const uint8_t* past = tivra::testing::CAPeer::PastRow(ca);
  uint8_t* dst = tivra::testing::CAPeer::TargetRow(ca);
  const uint8_t* lookup = tivra::testing::CAPeer::Lookup(ca).get();
  uint32_t* freq = tivra::testing::CAPeer::Freqlookup(ca).get();
  auto put = [&](int i, uint16_t code) {
    dst[i] =
        reversible ? static_cast<uint8_t>((lookup[code] + s - past[i]) & (s - 1)) : lookup[code];
    if (tivra::testing::CAPeer::Entropyflag(ca)) {
      tivra::testing::CAPeer::Cellcount(ca) += 1;
      freq[code] += 1;
    }
  };
  uint16_t code = 0;
  if (tivra::testing::CAPeer::Wrapflag(ca)) {
    for (int j = n - r; j < n; ++j) code = static_cast<uint16_t>((code | src[j]) << sb);
  }
  for (int j = 0; j < r; ++j) code = static_cast<uint16_t>((code | src[j]) << sb);
  code = static_cast<uint16_t>(code | src[r]);
  put(0, code);
  for (int i = 1; i <= n - r - 1; ++i) {
    code = static_cast<uint16_t>(((code << sb) & mask) | src[i + r]);
    put(i, code);
  }
  for (int i = n - r; i <= n - 1; ++i) {
    code = static_cast<uint16_t>((code << sb) & mask);
    if (tivra::testing::CAPeer::Wrapflag(ca)) code = static_cast<uint16_t>(code | src[i + r - n]);
    put(i, code);
  }
}

// Share of cells whose state is not 0.
double Activity(const CA& ca) {
  int active = 0;
  for (int i = 0; i < tivra::testing::CAPeer::HorzCount(ca); ++i)
    active += tivra::testing::CAPeer::SourceRow(ca)[i] != 0;
  return static_cast<double>(active) / tivra::testing::CAPeer::HorzCount(ca);
}

// A digital CA of the given size with 14 evolved rows in slots 0 to 13, a
// past row in slot 14 and slot 15 as the target. Busy rows come from the
// first seed whose rule keeps between a fifth and four fifths of the cells
// active; quiet rows from the first whose rule has died down to (almost)
// all zeros, where nearly every cell has the same code.
struct Workload {
  std::unique_ptr<CA> ca;
  bool reversible = false;

  Workload(int radius, int states, int width, bool rev, bool busy) : reversible(rev) {
    ca = std::make_unique<CA>(nullptr, tivra::testing::Rng());
    ca->Settype(rev ? tivra::kReversible : tivra::kStandard);
    ca->Changeradiusandstates(radius, states);
    tivra::testing::CAPeer::HorzCount(*ca) = static_cast<int16_t>(width);
    ca->Setwrapflag(1);
    for (uint16_t seed = 1; seed < 1000; ++seed) {
      tivra::rseed(tivra::testing::Rng(), seed);
      ca->Lambdalookup();
      ca->Seed();
      Run(300);
      const double a = Activity(*ca);
      if (busy ? (a > 0.2 && a < 0.8) : a < 0.01) break;
    }
    std::vector<std::vector<uint8_t>> rows;
    for (int k = 0; k < kInputRows + 1; ++k) {
      rows.emplace_back(tivra::testing::CAPeer::SourceRow(*ca),
                        tivra::testing::CAPeer::SourceRow(*ca) + tivra::W);
      Run(1);
    }
    for (int k = 0; k < kInputRows; ++k) {
      std::memcpy(tivra::testing::CAPeer::Rowbuffer(*ca)[k].get(), rows[k + 1].data(), tivra::W);
    }
    std::memcpy(tivra::testing::CAPeer::Rowbuffer(*ca)[kPastSlot].get(), rows[0].data(), tivra::W);
    ca->Resetfreq();
  }

  void Run(int steps) {
    for (int step = 0; step < steps; ++step) {
      FastRow();
      ca->AdvanceRowRing();
    }
  }

  void Point(int k) {
    tivra::testing::CAPeer::Sourcerowindex(*ca) = static_cast<uint8_t>(k);
    tivra::testing::CAPeer::SourceRow(*ca) = tivra::testing::CAPeer::Rowbuffer(*ca)[k].get();
    tivra::testing::CAPeer::Targetrowindex(*ca) = kTargetSlot;
    tivra::testing::CAPeer::TargetRow(*ca) =
        tivra::testing::CAPeer::Rowbuffer(*ca)[kTargetSlot].get();
    tivra::testing::CAPeer::Pastrowindex(*ca) = kPastSlot;
    tivra::testing::CAPeer::PastRow(*ca) = tivra::testing::CAPeer::Rowbuffer(*ca)[kPastSlot].get();
  }

  void FastRow() {
    if (reversible) {
      ca->ReversibleRow();
    } else {
      ca->StandardRow();
    }
  }

  // Empty when the fast row equals the plain loop on every kept row, with
  // wrap on and off; else what differed.
  std::string Check() {
    const int n = tivra::testing::CAPeer::HorzCount(*ca);
    const int options = tivra::testing::CAPeer::Nabeoptions(*ca);
    std::string error;
    const uint8_t wrap = tivra::testing::CAPeer::Wrapflag(*ca);
    for (int w = 0; w < 2 && error.empty(); ++w) {
      ca->Setwrapflag(w);
      for (int k = 0; k < kInputRows && error.empty(); ++k) {
        Point(k);
        ca->Resetfreq();
        PlainRow(*ca, reversible);
        std::vector<uint8_t> plain_row(tivra::testing::CAPeer::TargetRow(*ca),
                                       tivra::testing::CAPeer::TargetRow(*ca) + n);
        std::vector<uint32_t> plain_freq(tivra::testing::CAPeer::Freqlookup(*ca).get(),
                                         tivra::testing::CAPeer::Freqlookup(*ca).get() + options);
        const int32_t plain_count = tivra::testing::CAPeer::Cellcount(*ca);
        std::memset(tivra::testing::CAPeer::TargetRow(*ca), 0xEE, n);
        Point(k);
        ca->Resetfreq();
        FastRow();
        if (std::memcmp(plain_row.data(), tivra::testing::CAPeer::TargetRow(*ca), n) != 0)
          error = "rows differ";
        if (std::memcmp(plain_freq.data(), tivra::testing::CAPeer::Freqlookup(*ca).get(),
                        options * sizeof(uint32_t)) != 0)
          error = "counters differ";
        if (plain_count != tivra::testing::CAPeer::Cellcount(*ca)) error = "cellcount differs";
      }
    }
    ca->Setwrapflag(wrap);
    ca->Resetfreq();
    return error;
  }
};

// Keeps counting from growing past what 32-bit counters hold during long runs.
void Reset(CA& ca, int64_t iteration) {
  if ((iteration & 0xFFFF) == 0) ca.Resetfreq();
}

// One row step per iteration on rotating input rows: the fast row of the
// program, or (Plain) the loop as written, for the standard or reversible rule.
template <bool Reversible, bool Plain>
void BM_Row(benchmark::State& state) {
  Workload work(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                static_cast<int>(state.range(2)), Reversible, state.range(3) != 0);
  if (!Plain) {
    if (std::string e = work.Check(); !e.empty()) {
      state.SkipWithError(e.c_str());
      return;
    }
  }
  int64_t it = 0;
  for (auto _ : state) {
    Reset(*work.ca, it);
    work.Point(static_cast<int>(it++ % kInputRows));
    if (Plain) {
      PlainRow(*work.ca, Reversible);
    } else if (Reversible) {
      work.ca->ReversibleRow();
    } else {
      work.ca->StandardRow();
    }
    benchmark::DoNotOptimize(tivra::testing::CAPeer::TargetRow(*work.ca));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * tivra::testing::CAPeer::HorzCount(*work.ca));
}

// The plain loop and the fast row in turn on the same rows, each timed on
// its own, so that both see the same machine: a busy neighbour slows both
// alike and the speedup stays readable.
template <bool kReversible>
void BM_SpeedupOverPlain(benchmark::State& state) {
  Workload work(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                static_cast<int>(state.range(2)), kReversible, state.range(3) != 0);
  if (std::string e = work.Check(); !e.empty()) {
    state.SkipWithError(e.c_str());
    return;
  }
  using Clock = std::chrono::steady_clock;
  Clock::duration plain{}, fast{};
  constexpr int kRowsPerTurn = 8;
  int64_t it = 0;
  for (auto _ : state) {
    Reset(*work.ca, it);
    const auto t0 = Clock::now();
    for (int k = 0; k < kRowsPerTurn; ++k) {
      work.Point(static_cast<int>((it + k) % kInputRows));
      PlainRow(*work.ca, kReversible);
      benchmark::ClobberMemory();
    }
    const auto t1 = Clock::now();
    for (int k = 0; k < kRowsPerTurn; ++k) {
      work.Point(static_cast<int>((it + k) % kInputRows));
      work.FastRow();
      benchmark::ClobberMemory();
    }
    const auto t2 = Clock::now();
    plain += t1 - t0;
    fast += t2 - t1;
    it += kRowsPerTurn;
  }
  const double cells = static_cast<double>(it) * tivra::testing::CAPeer::HorzCount(*work.ca);
  const double plain_s = std::chrono::duration<double>(plain).count();
  const double fast_s = std::chrono::duration<double>(fast).count();
  state.counters["plain_cells_per_s"] = cells / plain_s;
  state.counters["fast_cells_per_s"] = cells / fast_s;
  state.counters["speedup"] = plain_s / fast_s;
}

// radius, states, width, busy (1) or quiet (0) rows
void Sizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"radius", "states", "width", "busy"});
  for (int busy : {1, 0}) {
    for (int width : {1000, 4096}) {
      b->Args({1, 2, width, busy});
      b->Args({2, 4, width, busy});
      b->Args({3, 4, width, busy});
    }
  }
}

void ReversibleSizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"radius", "states", "width", "busy"});
  for (int width : {1000, 4096}) {
    b->Args({1, 2, width, 1});
    b->Args({2, 4, width, 1});
  }
}

// The 2-state row on packed words against today's byte step (the fast byte
// row the packed one replaces), in turn on the same rows, each timed on its
// own. Byte rows go in and come out of both.
// Every width takes the packed step, so that the figures show where it pays.
struct AnyWidth {
  AnyWidth() { tivra::ca_packed_at_any_width = true; }
  ~AnyWidth() { tivra::ca_packed_at_any_width = false; }
};

template <bool kReversible>
void BM_PackedOverByteStep(benchmark::State& state) {
  const AnyWidth any_width;
  Workload work(static_cast<int>(state.range(0)), 2, static_cast<int>(state.range(1)), kReversible,
                state.range(2) != 0);
  if (std::string e = work.Check(); !e.empty()) {
    state.SkipWithError(e.c_str());
    return;
  }
  using Clock = std::chrono::steady_clock;
  Clock::duration bytes{}, packed{};
  constexpr int kRowsPerTurn = 8;
  int64_t it = 0;
  for (auto _ : state) {
    Reset(*work.ca, it);
    tivra::ca_step_without_packing = true;
    const auto t0 = Clock::now();
    for (int k = 0; k < kRowsPerTurn; ++k) {
      work.Point(static_cast<int>((it + k) % kInputRows));
      work.FastRow();
      benchmark::ClobberMemory();
    }
    const auto t1 = Clock::now();
    tivra::ca_step_without_packing = false;
    for (int k = 0; k < kRowsPerTurn; ++k) {
      work.Point(static_cast<int>((it + k) % kInputRows));
      work.FastRow();
      benchmark::ClobberMemory();
    }
    const auto t2 = Clock::now();
    bytes += t1 - t0;
    packed += t2 - t1;
    it += kRowsPerTurn;
  }
  const double cells = static_cast<double>(it) * tivra::testing::CAPeer::HorzCount(*work.ca);
  const double bytes_s = std::chrono::duration<double>(bytes).count();
  const double packed_s = std::chrono::duration<double>(packed).count();
  state.counters["byte_cells_per_s"] = cells / bytes_s;
  state.counters["packed_cells_per_s"] = cells / packed_s;
  state.counters["speedup"] = bytes_s / packed_s;
}

// Empty when 50 steps of rows kept packed give the byte step's rows and
// counts from the workload's newest row; else what differed.
std::string CheckKept(Workload& work) {
  CA& ca = *work.ca;
  const int n = tivra::testing::CAPeer::HorzCount(ca);
  work.Point(kInputRows - 1);
  ca.Resetfreq();
  tivra::PackedRowRun run;
  if (!run.Start(ca, work.reversible)) return "the packed step does not take this CA";
  CA bytes(nullptr, tivra::testing::Rng());
  bytes.Settype(work.reversible ? tivra::kReversible : tivra::kStandard);
  bytes.Changeradiusandstates(tivra::testing::CAPeer::Radius(ca),
                              tivra::testing::CAPeer::States(ca));
  tivra::testing::CAPeer::HorzCount(bytes) = tivra::testing::CAPeer::HorzCount(ca);
  bytes.Setwrapflag(tivra::testing::CAPeer::Wrapflag(ca));
  std::memcpy(tivra::testing::CAPeer::Lookup(bytes).get(), tivra::testing::CAPeer::Lookup(ca).get(),
              tivra::kLookupSize);
  std::memcpy(tivra::testing::CAPeer::SourceRow(bytes), tivra::testing::CAPeer::SourceRow(ca),
              tivra::W);
  std::memcpy(tivra::testing::CAPeer::PastRow(bytes), tivra::testing::CAPeer::PastRow(ca),
              tivra::W);
  bytes.Resetfreq();
  std::vector<uint8_t> row(tivra::W);
  std::string error;
  for (int step = 0; step < 50 && error.empty(); ++step) {
    run.Step(ca);
    if (work.reversible) {
      bytes.ReversibleRow();
    } else {
      bytes.StandardRow();
    }
    bytes.AdvanceRowRing();
    run.Read(row.data());
    if (std::memcmp(row.data(), tivra::testing::CAPeer::SourceRow(bytes), n) != 0)
      error = "rows differ";
    if (std::memcmp(tivra::testing::CAPeer::Freqlookup(bytes).get(),
                    tivra::testing::CAPeer::Freqlookup(ca).get(),
                    tivra::testing::CAPeer::Nabeoptions(ca) * sizeof(uint32_t)) != 0)
      error = "counters differ";
    if (tivra::testing::CAPeer::Cellcount(bytes) != tivra::testing::CAPeer::Cellcount(ca))
      error = "cellcount differs";
  }
  ca.Resetfreq();
  return error;
}

// Rows kept packed from step to step (each row the one before made) against
// today's byte step on the workload's rows, in turn, each timed on its own.
// Counting is on in both.
template <bool kReversible>
void BM_KeptOverByteStep(benchmark::State& state) {
  const AnyWidth any_width;
  Workload work(static_cast<int>(state.range(0)), 2, static_cast<int>(state.range(1)), kReversible,
                state.range(2) != 0);
  if (std::string e = work.Check(); !e.empty()) {
    state.SkipWithError(e.c_str());
    return;
  }
  if (std::string e = CheckKept(work); !e.empty()) {
    state.SkipWithError(e.c_str());
    return;
  }
  work.Point(kInputRows - 1);
  tivra::PackedRowRun run;
  run.Start(*work.ca, kReversible);
  using Clock = std::chrono::steady_clock;
  Clock::duration bytes{}, kept{};
  constexpr int kRowsPerTurn = 8;
  int64_t it = 0;
  for (auto _ : state) {
    Reset(*work.ca, it);
    tivra::ca_step_without_packing = true;
    const auto t0 = Clock::now();
    for (int k = 0; k < kRowsPerTurn; ++k) {
      work.Point(static_cast<int>((it + k) % kInputRows));
      work.FastRow();
      benchmark::ClobberMemory();
    }
    const auto t1 = Clock::now();
    tivra::ca_step_without_packing = false;
    for (int k = 0; k < kRowsPerTurn; ++k) {
      run.Step(*work.ca);
      benchmark::ClobberMemory();
    }
    const auto t2 = Clock::now();
    bytes += t1 - t0;
    kept += t2 - t1;
    it += kRowsPerTurn;
  }
  const double cells = static_cast<double>(it) * tivra::testing::CAPeer::HorzCount(*work.ca);
  const double bytes_s = std::chrono::duration<double>(bytes).count();
  const double kept_s = std::chrono::duration<double>(kept).count();
  state.counters["byte_cells_per_s"] = cells / bytes_s;
  state.counters["kept_cells_per_s"] = cells / kept_s;
  state.counters["speedup"] = bytes_s / kept_s;
}

// radius, width, busy (1) or quiet (0) rows
void PackedSizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"radius", "width", "busy"});
  for (int busy : {1, 0}) {
    for (int radius = 1; radius <= 6; ++radius) b->Args({radius, 4096, busy});
  }
  for (int width : {2048, 1024, 640, 315, 208, 102, 64}) {
    for (int radius = 1; radius <= 6; ++radius) b->Args({radius, width, 1});
  }
}

// radius, width, busy (1) or quiet (0) rows
void KeptSizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"radius", "width", "busy"});
  for (int busy : {1, 0}) {
    for (int radius = 1; radius <= 6; ++radius) b->Args({radius, 4096, busy});
  }
  for (int width : {2048, 1024, 640, 318, 208, 104, 64}) {
    for (int radius = 1; radius <= 6; ++radius) b->Args({radius, width, 1});
  }
}

BENCHMARK(BM_Row<false, true>)->Name("BM_PlainStandardRow")->Apply(Sizes);
BENCHMARK(BM_Row<false, false>)->Name("BM_StandardRow")->Apply(Sizes);
BENCHMARK(BM_Row<true, true>)->Name("BM_PlainReversibleRow")->Apply(ReversibleSizes);
BENCHMARK(BM_Row<true, false>)->Name("BM_ReversibleRow")->Apply(ReversibleSizes);
BENCHMARK(BM_SpeedupOverPlain<false>)->Name("BM_StandardSpeedup")->Apply(Sizes);
BENCHMARK(BM_SpeedupOverPlain<true>)->Name("BM_ReversibleSpeedup")->Apply(ReversibleSizes);
BENCHMARK(BM_PackedOverByteStep<false>)->Name("BM_PackedStandard")->Apply(PackedSizes);
BENCHMARK(BM_PackedOverByteStep<true>)->Name("BM_PackedReversible")->Apply(PackedSizes);
BENCHMARK(BM_KeptOverByteStep<false>)->Name("BM_KeptStandard")->Apply(KeptSizes);
BENCHMARK(BM_KeptOverByteStep<true>)->Name("BM_KeptReversible")->Apply(KeptSizes);

}  // namespace
