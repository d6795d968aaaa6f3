// The analog row step, cells per second, at two tile widths: the row
// function Settype installs (the cell rule inlined into the row loop) against
// the plain form that calls the rule through the record's pointer per cell.
// Both start from the same seeded row; before timing, each pair is run side
// by side and must give bit-identical wave rows, or the benchmark fails.
//
// The CA belongs to no population and has no bitmap, so a step costs the
// rule, the display bytes with counting, and the ring advance, no drawing.
// The two forms of each rule and width run next to each other, so that both
// see the same machine load; compare their items per second (cells/s).

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>

#include "engine/ca.h"
#include "engine/random.h"
#include "tests/support/ca_peer.h"
#include "tests/support/test_random.h"

namespace tivra {
namespace {

std::unique_ptr<CA> MakeAnalog(int type, int width) {
  rseed(testing::Rng(), 1946);
  auto ca = std::make_unique<CA>(nullptr, testing::Rng());
  ca->Settype(type);
  testing::CAPeer::HorzCount(*ca) = static_cast<int16_t>(width);
  testing::CAPeer::Wrapflag(*ca) = 1;
  ca->Set_time_step(0.05);
  ca->Set_space_step(0.2);
  ca->Set_max_intensity(100.0);
  ca->Set_max_velocity(50.0);
  ca->Set_driver_amp(20.0);
  ca->Set_driver_freq(3.0);
  ca->Set_mass(1.5);
  ca->Set_spring(0.5);
  ca->Set_friction(0.2);
  ca->Seed();
  return ca;
}

CA::UpdateFn PlainForm(int type) {
  return type == kWaveEquation2 ? &CA::WaveUpdate2 : &CA::WaveUpdate;
}

bool SameRows(const CA& a, const CA& b, int n) {
  for (int r = 0; r < 2; ++r) {
    for (int i = 0; i < n; ++i) {
      const Wavecell& x = testing::CAPeer::Waverowbuffer(a)[r][i];
      const Wavecell& y = testing::CAPeer::Waverowbuffer(b)[r][i];
      if (std::memcmp(&x.intensity, &y.intensity, sizeof(float)) != 0 ||
          std::memcmp(&x.velocity, &y.velocity, sizeof(float)) != 0) {
        return false;
      }
    }
  }
  return testing::CAPeer::Time(a) == testing::CAPeer::Time(b) &&
         testing::CAPeer::Cellcount(a) == testing::CAPeer::Cellcount(b);
}

bool FormsAgree(int type, int width, WindowSurface& surface) {
  auto installed = MakeAnalog(type, width);
  auto plain = MakeAnalog(type, width);
  const CA::UpdateFn fn = PlainForm(type);
  for (int step = 0; step < 200; ++step) {
    installed->Update(surface);
    (plain.get()->*fn)(surface);
  }
  return SameRows(*installed, *plain, width);
}

void RunRows(benchmark::State& state, int type, int width, bool inlined) {
  WindowSurface surface;
  if (!FormsAgree(type, width, surface)) {
    state.SkipWithError("the two forms of the row step differ");
    return;
  }
  auto ca = MakeAnalog(type, width);
  const CA::UpdateFn fn = inlined ? testing::CAPeer::UpdateFunction(*ca) : PlainForm(type);
  for (auto _ : state) {
    (ca.get()->*fn)(surface);
    benchmark::DoNotOptimize(testing::CAPeer::WaveSourceRow(*ca)[1].intensity);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * width);
}

// Each rule and width as a pair, the installed form and then the plain one,
// so that the two run next to each other under the same machine load.
const bool kRegistered = [] {
  for (int type = kWaveEquation; type <= kFermiPastaUlam; ++type) {
    for (int width : {1000, 4096}) {
      std::string label = kTypeLabels[type - kStandard];
      std::erase(label, ' ');
      const std::string name = "AnalogRow/" + label + "/" + std::to_string(width);
      for (bool inlined : {true, false}) {
        benchmark::RegisterBenchmark(
            (name + (inlined ? "/inlined" : "/plain")).c_str(),
            [=](benchmark::State& state) { RunRows(state, type, width, inlined); })
            ->MinWarmUpTime(0.05);
      }
    }
  }
  return true;
}();

}  // namespace
}  // namespace tivra
