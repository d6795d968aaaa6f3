// Feeds arbitrary bytes to the reader of one CA record.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/ca_file.h"
#include "engine/calist.h"
#include "engine/experiment_file.h"
#include "fuzz/fuzz_check.h"
#include "tests/support/fake_host.h"
#include "tests/support/test_random.h"

namespace {

struct World {
  World() {
    population.SetWindowBitmap(&bitmap);
    population.Locate(640, 480);
  }
  tivra::testing::FakeHost host;
  tivra::WindowBitmap bitmap{640, 480, 0};
  tivra::CAlist population{&host, tivra::kMaxCAs, tivra::testing::Rng()};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World world;
  tivra::CAlist& p = world.population;
  tivra::CA& target = *p.GetCA(0);
  std::string_view text(reinterpret_cast<const char*>(data), size);
  bool loaded = tivra::LoadCAText(p, text, &target);
  tivra::fuzz::Require(tivra::testing::CheckCAValid(target), "invalid CA after load");
  if (loaded) {
    std::string written;
    tivra::AppendCARecord(written, target);
    tivra::CA& copy = *p.GetCA(1);
    if (!tivra::LoadCAText(p, written, &copy)) tivra::fuzz::Require("rejected", "own record");
    std::string again;
    tivra::AppendCARecord(again, copy);
    if (again != written) tivra::fuzz::Require("differs", "own record read back");
    tivra::fuzz::StepAndRequireValid(target, world.bitmap.Window(), "invalid CA after steps");
  }
  world.host.messages.clear();
  return 0;
}
