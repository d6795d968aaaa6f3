#pragma once
// The pace of the simulation: how many ticks are due at a given time for a
// rate in rows (ticks) per second, and how long until the next one. Rate 0
// is full speed: one tick whenever the event loop is idle.
//
// Ticks are counted from an anchor time, so the average rate holds whatever
// the timer's granularity. When the program falls behind by more than a
// short burst (a slow machine, 36 large CAs, a stalled window), the backlog
// is dropped instead of being run all at once: the picture slows down but the
// window stays responsive.

#include <cstdint>

namespace tivra {

class Pacer {
 public:
  // Start counting at time `now_ns` with `rate` ticks per second (0: full speed).
  void Reset(int64_t now_ns, int rate) {
    rate_ = rate;
    anchor_ns_ = now_ns;
    done_ = 0;
  }
  int Rate() const { return rate_; }

  // Ticks to run now; counts them as run.
  int TakeDue(int64_t now_ns) {
    if (rate_ <= 0) return 1;
    int64_t elapsed = now_ns - anchor_ns_;
    if (elapsed > kRebaseNs) {
      // Keep the products below far from overflow on long runs.
      anchor_ns_ += done_ * 1000000000 / rate_;
      done_ = 0;
      elapsed = now_ns - anchor_ns_;
    }
    if (elapsed < 0) {
      Reset(now_ns, rate_);
      return 0;
    }
    const int64_t total = elapsed * rate_ / 1000000000;
    int64_t due = total - done_;
    const int64_t burst = MaxBurst();
    if (due > burst) {
      Reset(now_ns, rate_);
      return static_cast<int>(burst);
    }
    done_ = total;
    return static_cast<int>(due);
  }

  // Whole milliseconds to wait before the next tick is due (0 at full speed).
  int MsUntilNext(int64_t now_ns) const {
    if (rate_ <= 0) return 0;
    const int64_t next_ns = anchor_ns_ + ((done_ + 1) * 1000000000 + rate_ - 1) / rate_;
    const int64_t wait = next_ns - now_ns;
    if (wait <= 0) return 0;
    return static_cast<int>((wait + 999999) / 1000000);
  }

  // The most ticks run at once: about 50 ms worth, at least one.
  int64_t MaxBurst() const { return rate_ / 20 > 1 ? rate_ / 20 : 1; }

 private:
  static constexpr int64_t kRebaseNs = 3600LL * 1000000000;
  int rate_ = 120;
  int64_t anchor_ns_ = 0;
  int64_t done_ = 0;
};

}  // namespace tivra
