// Feeds arbitrary bytes to the experiment reader.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/calist.h"
#include "engine/experiment_file.h"
#include "fuzz/fuzz_check.h"
#include "tests/support/fake_host.h"
#include "tests/support/test_random.h"

namespace {

struct World {
  World() {
    first.SetWindowBitmap(&bitmap);
    first.Locate(640, 480);
    second.Locate(640, 480);
  }
  tivra::testing::FakeHost host;
  tivra::WindowBitmap bitmap{640, 480, 0};
  tivra::CAlist first{&host, tivra::kMaxCAs, tivra::testing::Rng()};
  tivra::CAlist second{&host, tivra::kMaxCAs, tivra::testing::Rng()};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World world;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  bool loaded = tivra::LoadExperimentText(world.first, text);
  tivra::fuzz::Require(tivra::testing::CheckPopulationValid(world.first),
                       "invalid population after load");
  if (loaded) {
    std::string written = tivra::ExperimentText(world.first);
    if (!tivra::LoadExperimentText(world.second, written)) {
      tivra::fuzz::Require("rejected", "own experiment");
    }
    if (tivra::ExperimentText(world.second) != written) {
      tivra::fuzz::Require("differs", "own experiment read back");
    }
    world.first.Locate(640, 480);  // as the window lays the loaded tiles out
    for (int i = 0; i < world.first.Count(); ++i) {
      tivra::fuzz::StepAndRequireValid(*world.first.GetCA(i), world.bitmap.Window(),
                                       "invalid CA after steps");
    }
  }
  world.host.messages.clear();
  return 0;
}
