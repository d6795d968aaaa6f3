// The headless runner as a user runs it: tivra-run over 20000 ticks of 36 CAs
// at 1920 x 1080, once all "Standard" (radius 1, 2 states) and once all
// "Wave Equation". The experiments are written first with the engine's own
// writer; each iteration is one whole run of the binary, timed from outside.

#include <benchmark/benchmark.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/calist.h"
#include "engine/random.h"
#include "render/bitmap.h"
#include "tests/support/test_random.h"

namespace {

namespace fs = std::filesystem;
using tivra::CAlist;

constexpr int kTicks = 20000;
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

class QuietHost : public tivra::WindowHost {
 public:
  tivra::ClientSize GetClientSize() const override { return {kWidth, kHeight}; }
  tivra::MsgResult MessageBox(std::string_view, std::string_view, tivra::MsgButtons,
                              tivra::MsgIcon) override {
    return tivra::MsgResult::Yes;
  }
  void Destroy() override {}
  void Clear() override {}
  void Relayout() override {}
  void Beep() override {}
};

// Writes an experiment of 36 CAs of one type and returns its path.
std::string Experiment(uint8_t type) {
  const fs::path file =
      fs::temp_directory_path() / ("tivra_runner_bench_" + std::to_string(type) + ".CAS");
  QuietHost host;
  tivra::rseed(tivra::testing::Rng(), 1);
  tivra::WindowBitmap bitmap(kWidth, kHeight, 0);
  CAlist population(&host, tivra::kMaxCAs, tivra::testing::Rng());
  population.SetWindowBitmap(&bitmap);
  population.Changecount(36);
  population.SetAllType(type);
  if (tivra::IsDigital(type)) population.Changeradiusandstates(1, 2);
  population.Saveall(file.string());
  return file.string();
}

void RunTivra(benchmark::State& state, uint8_t type) {
  const std::string file = Experiment(type);
  const std::string cmd = std::string("'") + TIVRA_RUN_PATH + "' --seed 1 --size 1920x1080 " +
                          "--experiment '" + file + "' --ticks " + std::to_string(kTicks) +
                          " >/dev/null";
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    int status = std::system(cmd.c_str());
    auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("tivra-run failed");
      break;
    }
    state.SetIterationTime(seconds);
  }
  // 36 tiles of (1918 - 25) / 6 = 315 cells each.
  const double cells_per_tick = 36.0 * ((kWidth - 2 - 25) / 6);
  state.counters["ticks/s"] =
      benchmark::Counter(kTicks, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["cells/s"] =
      benchmark::Counter(kTicks * cells_per_tick, benchmark::Counter::kIsIterationInvariantRate);
  fs::remove(file);
}

// The shipped lambda sweep (36 Standard CAs of radius 1 and 8 states) at
// 1920 x 1080 without a picture, on one thread and on eight. Goals: at
// --jobs 1 at least 1.2 times the cells per second of BM_PlainStandardRow at
// width 1000 (digital_bench); at --jobs 8, on an idle machine of 8 cores or
// more, at least 5.6 times the --jobs 1 rate.
void RunLambdaSweep(benchmark::State& state, int jobs) {
  constexpr int kSweepTicks = 30000;
  const std::string cmd = std::string("'") + TIVRA_RUN_PATH + "' --seed 1 --size 1920x1080 " +
                          "--experiment '" + TIVRA_EXAMPLES_DIR + "/lambda-sweep.CAS' --ticks " +
                          std::to_string(kSweepTicks) + " --jobs " + std::to_string(jobs) +
                          " >/dev/null";
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    int status = std::system(cmd.c_str());
    auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("tivra-run failed");
      break;
    }
    state.SetIterationTime(seconds);
  }
  const double cells_per_tick = 36.0 * ((kWidth - 2 - 25) / 6);
  state.counters["cells/s"] = benchmark::Counter(kSweepTicks * cells_per_tick,
                                                 benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK_CAPTURE(RunLambdaSweep, Jobs1, 1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_CAPTURE(RunLambdaSweep, Jobs8, 8)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// Rule 30 from one live cell in a single wide CA (--width), and in a 4096-cell
// one for the per-cell cost it is held against. Goal: the 1,000,000-cell run
// within 1.2 times the per-cell cost at 4096 cells, in under 1 GB.
void RunWideRule30(benchmark::State& state, int width, int ticks, int jobs) {
  const std::string cmd = std::string("'") + TIVRA_RUN_PATH + "' --seed 1 --width " +
                          std::to_string(width) + " --rule 30 --start center --ticks " +
                          std::to_string(ticks) + " --jobs " + std::to_string(jobs) + " >/dev/null";
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    int status = std::system(cmd.c_str());
    auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("tivra-run failed");
      break;
    }
    state.SetIterationTime(seconds);
  }
  // The zoomed tile of a client area `width` wide.
  state.counters["cells/s"] = benchmark::Counter(static_cast<double>(ticks) * (width - 2),
                                                 benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK_CAPTURE(RunWideRule30, Cells4096, 4096, 400000, 1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(RunWideRule30, Cells1000000, 1000000, 2000, 1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(RunWideRule30, Cells1000000Jobs8, 1000000, 2000, 8)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

BENCHMARK_CAPTURE(RunTivra, Standard36, tivra::kStandard)
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(RunTivra, WaveEquation36, tivra::kWaveEquation)
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(3);

}  // namespace
