// Labs side by side: a run gives, byte for byte, the same state and picture
// alone, as one of eight labs ticking at once on their own threads, and for
// every number of tick threads. Nothing a run changes is shared with
// another lab.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/ca.h"
#include "engine/tick_threads.h"
#include "lab/lab.h"
#include "lab/recording_host.h"
#include "lab/run_limits.h"
#include "lab/set_keys.h"
#include "lab/state_json.h"

namespace tivra::lab {
namespace {

struct RunCase {
  const char* name;
  RandomKind rng;
  uint64_t seed;
  int width, height;
  std::function<void(Lab&, RecordingHost&)> prepare;
  long long ticks;
};

void Set(Lab& lab, RecordingHost& host, const std::vector<std::string>& texts) {
  std::vector<SetItem> items;
  for (const std::string& t : texts) {
    SetItem item;
    ASSERT_FALSE(ParseSetItem(t, item).has_value()) << t;
    items.push_back(item);
  }
  MergeSizes(items);
  ASSERT_FALSE(ApplySetItems(items, lab.Population(), host).has_value());
}

const RunCase kRuns[] = {
    {"start-up", RandomKind::kClassic, 42, 640, 480, [](Lab&, RecordingHost&) {}, 300},
    {"lambda-sweep", RandomKind::kClassic, 7, 640, 480,
     [](Lab& lab, RecordingHost& host) {
       lab.Population().Loadall(TIVRA_EXAMPLES_DIR "/lambda-sweep.CAS");
       ASSERT_FALSE(host.TakeFailure());
     },
     300},
    {"wide, then Standard", RandomKind::kPhilox, 1ull << 40, WideRunClientWidth(100000), 120,
     [](Lab& lab, RecordingHost& host) {
       ASSERT_TRUE(lab.WidenFocus(100000));
       Set(lab, host, {"type_ca=10", "radius=2", "states=4"});
     },
     200},
    {"breeding with mutation", RandomKind::kPhilox, 9, 640, 480,
     [](Lab& lab, RecordingHost& host) {
       Set(lab, host, {"count=16", "type_ca=10", "breedflag=1", "mutateflag=1", "breedcycle=40"});
     },
     400},
};

// The run's state JSON and every pixel of its window, as one text.
std::string RunAlone(const RunCase& c, int jobs) {
  RecordingHost host(c.width, c.height);
  StartUp start;
  start.rng = c.rng;
  start.seed = c.seed;
  start.bitmap_width = std::min(c.width, W);
  start.bitmap_height = c.height;
  Lab lab(host, start);
  if (!lab.Ok()) return "not made: " + host.TakeLastMessage();
  c.prepare(lab, host);
  TickThreads threads(jobs);
  lab.Population().Update_and_Show(lab.Surface(), c.ticks, &threads);
  std::ostringstream out;
  WriteStateJson(out, lab.Population(), lab.Info(c.ticks));
  const Raster& pixels = lab.Surface().Pixels();
  for (int y = 0; y < pixels.Height(); ++y) {
    for (int x = 0; x < pixels.Width(); ++x) out << pixels.ColorAt(x, y) << ' ';
  }
  return out.str();
}

TEST(LabsSideBySide, EveryRunIsTheSameAloneAmongEightAndForEveryJobCount) {
  std::vector<std::string> alone;
  for (const RunCase& c : kRuns) alone.push_back(RunAlone(c, 1));
  for (size_t i = 0; i < alone.size(); ++i) {
    EXPECT_EQ(RunAlone(kRuns[i], 8), alone[i]) << kRuns[i].name << ", 8 tick threads";
  }
  // Eight labs at once, two of each run, half of them on tick threads.
  constexpr int kLabs = 8;
  std::vector<std::string> together(kLabs);
  std::vector<std::thread> threads;
  for (int k = 0; k < kLabs; ++k) {
    threads.emplace_back([&, k] { together[k] = RunAlone(kRuns[k % 4], k < 4 ? 1 : 3); });
  }
  for (std::thread& t : threads) t.join();
  for (int k = 0; k < kLabs; ++k) {
    EXPECT_EQ(together[k], alone[k % 4]) << kRuns[k % 4].name << ", lab " << k << " of 8";
  }
}

// Two labs of different seeds share nothing: the second's draws do not move
// the first's source, and a lab of the first seed made afterwards starts
// where the first did.
TEST(LabsSideBySide, ALabsSourceIsItsOwn) {
  RecordingHost host(640, 480);
  Lab first(host, {RandomKind::kPhilox, 5});
  const RandomSource after_start = first.Source();
  RecordingHost other_host(640, 480);
  Lab second(other_host, {RandomKind::kPhilox, 6});
  EXPECT_EQ(first.Source(), after_start);
  EXPECT_NE(second.Source(), after_start);
  RecordingHost again_host(640, 480);
  Lab again(again_host, {RandomKind::kPhilox, 5});
  EXPECT_EQ(again.Source(), after_start);
}

}  // namespace
}  // namespace tivra::lab
