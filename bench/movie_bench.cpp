// Encoding the window picture: one frame of a 640 x 480 population of
// digital CAs, with a new tick between frames, in each movie format. The
// goal: a recording at the window's rhythm (40 frames per second at 120
// rows per second) costs less than the ticks it shows, so every format
// should encode well above 40 frames per second on one thread.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/ca.h"
#include "engine/calist.h"
#include "engine/random.h"
#include "movie/movie_writer.h"
#include "render/bitmap.h"
#include "tests/support/fake_host.h"
#include "tests/support/test_random.h"

namespace tivra {
namespace {

constexpr int kCx = 640;
constexpr int kCy = 480;

void EncodeFrames(benchmark::State& state, const char* extension) {
  testing::FakeHost host(kCx, kCy);
  WindowBitmap wbm(kCx, kCy, 0);
  rseed(testing::Rng(), 1946);
  CAlist pop(&host, kMaxCAs, testing::Rng());
  pop.SetWindowBitmap(&wbm);
  pop.Locate(kCx, kCy);
  for (int i = 0; i < pop.Count(); ++i) {
    pop.GetCA(i)->Settype(kStandard);
    pop.GetCA(i)->Changeradiusandstates(1, 4);
  }
  const std::string path = "/tmp/tivra_movie_bench_" + std::to_string(::getpid()) + "." + extension;
  movie::MovieSettings settings;
  settings.width = kCx;
  settings.height = kCy;
  std::string error;
  auto writer = movie::MovieWriter::Open(path, settings, error);
  if (!writer) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::vector<uint32_t> frame(static_cast<size_t>(kCx) * kCy);
  for (auto _ : state) {
    state.PauseTiming();
    for (int t = 0; t < 3; ++t) pop.Update_and_Show(wbm.Window());
    state.ResumeTiming();
    // The picture as the window shows it, then its encoding.
    wbm.Window().Pixels().Read({0, 0, kCx - 1, kCy - 1}, frame.data(), kCx);
    writer->AddFrame({kCx, kCy, frame.data(), kCx});
  }
  writer->Finish();
  std::remove(path.c_str());
  state.counters["frames/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_EncodeMp4(benchmark::State& state) { EncodeFrames(state, "mp4"); }
void BM_EncodeWebm(benchmark::State& state) { EncodeFrames(state, "webm"); }
void BM_EncodeGif(benchmark::State& state) { EncodeFrames(state, "gif"); }

BENCHMARK(BM_EncodeMp4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeWebm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeGif)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tivra
