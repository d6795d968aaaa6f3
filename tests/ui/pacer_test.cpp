// The pace of the idle loop: ticks due at a rate, catching up a little,
// dropping a long backlog, and the wait until the next tick.

#include "ui/pacer.h"

#include <gtest/gtest.h>

namespace tivra {
namespace {

constexpr int64_t kMs = 1000000;

TEST(Pacer, FullSpeedRunsOneTickEveryTurnWithoutWaiting) {
  Pacer pacer;
  pacer.Reset(0, 0);
  EXPECT_EQ(pacer.TakeDue(0), 1);
  EXPECT_EQ(pacer.TakeDue(0), 1);
  EXPECT_EQ(pacer.MsUntilNext(0), 0);
}

TEST(Pacer, KeepsTheAverageRateWhateverTheTurns) {
  struct Case {
    int rate;
    int64_t step_ns;  // time between two turns of the loop
  };
  for (const Case c : {Case{30, 7 * kMs}, Case{120, 1 * kMs}, Case{120, 16 * kMs},
                       Case{480, 3 * kMs}, Case{2000, 1 * kMs}}) {
    Pacer pacer;
    pacer.Reset(0, c.rate);
    int64_t ticks = 0;
    for (int64_t t = c.step_ns; t <= 2000 * kMs; t += c.step_ns) ticks += pacer.TakeDue(t);
    // Two seconds, less what the last partial turn did not reach.
    EXPECT_NEAR(static_cast<double>(ticks), 2.0 * c.rate, c.rate * c.step_ns / 1e9 + 1)
        << "rate " << c.rate << " step " << c.step_ns;
  }
}

TEST(Pacer, WaitsUntilTheNextTickIsDue) {
  Pacer pacer;
  pacer.Reset(0, 120);  // one tick every 8.33 ms
  EXPECT_EQ(pacer.TakeDue(0), 0);
  EXPECT_EQ(pacer.MsUntilNext(0), 9);
  EXPECT_EQ(pacer.TakeDue(9 * kMs), 1);
  EXPECT_EQ(pacer.MsUntilNext(9 * kMs), 8);  // the second is due at 16.67 ms
  EXPECT_EQ(pacer.MsUntilNext(17 * kMs), 0);
}

TEST(Pacer, DropsABacklogLongerThanABurst) {
  Pacer pacer;
  pacer.Reset(0, 480);
  // A stall of two seconds: at most one burst runs, then the count restarts.
  EXPECT_EQ(pacer.TakeDue(2000 * kMs), pacer.MaxBurst());
  EXPECT_EQ(pacer.MaxBurst(), 24);
  EXPECT_EQ(pacer.TakeDue(2000 * kMs), 0);
  EXPECT_EQ(pacer.TakeDue(2100 * kMs), 24);  // 48 due, one burst runs
}

TEST(Pacer, ClockGoingBackRestartsTheCount) {
  Pacer pacer;
  pacer.Reset(1000 * kMs, 120);
  EXPECT_EQ(pacer.TakeDue(500 * kMs), 0);
  EXPECT_EQ(pacer.TakeDue(509 * kMs), 1);
}

TEST(Pacer, LongRunsKeepTheirRate) {
  Pacer pacer;
  pacer.Reset(0, 2000);
  int64_t ticks = 0;
  // Ten hours in turns of 10 ms: the anchor moves, the rate holds.
  for (int64_t t = 10 * kMs; t <= 36000LL * 1000 * kMs; t += 10 * kMs) ticks += pacer.TakeDue(t);
  EXPECT_NEAR(static_cast<double>(ticks), 2000.0 * 36000, 100);
}

}  // namespace
}  // namespace tivra
