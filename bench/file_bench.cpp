// Writing and reading files: a record holds up to 16384 table entries or
// 4096 analog cells, and an experiment up to 36 records.

#include <benchmark/benchmark.h>

#include <string>

#include "engine/ca_file.h"
#include "engine/calist.h"
#include "engine/experiment_file.h"
#include "tests/support/ca_peer.h"
#include "tests/support/fake_host.h"
#include "tests/support/test_random.h"

namespace {

using tivra::CAlist;

// 36 CAs of one type, with every cell of the analog rows set to a value that
// needs several decimals.
struct Population {
  explicit Population(int type) {
    pop.Locate(640, 480);
    pop.Changecount(36);
    for (int i = 0; i < 36; ++i) {
      tivra::CA& ca = *pop.GetCA(i);
      ca.Settype(type);
      if (tivra::IsDigital(type)) ca.Changeradiusandstates(3, 4);
      for (int c = 0; c < tivra::W; ++c) {
        tivra::testing::CAPeer::WaveSourceRow(ca)[c].intensity =
            static_cast<float>(c % 977) * 0.3137f - 150.0f;
        tivra::testing::CAPeer::WaveSourceRow(ca)[c].velocity =
            static_cast<float>(c % 313) * 0.0421f - 6.0f;
      }
    }
  }
  tivra::testing::FakeHost host;
  CAlist pop{&host, tivra::kMaxCAs, tivra::testing::Rng()};
};

void BM_WriteExperiment(benchmark::State& state) {
  Population p(static_cast<int>(state.range(0)));
  size_t bytes = 0;
  for (auto _ : state) {
    std::string text = tivra::ExperimentText(p.pop);
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_WriteExperiment)
    ->Arg(tivra::kWaveEquation)
    ->Arg(tivra::kStandard)
    ->Unit(benchmark::kMillisecond);

void BM_LoadExperiment(benchmark::State& state) {
  Population p(static_cast<int>(state.range(0)));
  std::string text = tivra::ExperimentText(p.pop);
  for (auto _ : state) {
    bool ok = tivra::LoadExperimentText(p.pop, text);
    benchmark::DoNotOptimize(ok);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LoadExperiment)
    ->Arg(tivra::kWaveEquation)
    ->Arg(tivra::kStandard)
    ->Unit(benchmark::kMillisecond);

void BM_FormatFloat(benchmark::State& state) {
  float v = 0.1234567f;
  for (auto _ : state) {
    std::string s = tivra::FormatFloat(v);
    benchmark::DoNotOptimize(s.data());
    v += 0.001f;
  }
}
BENCHMARK(BM_FormatFloat);

}  // namespace
