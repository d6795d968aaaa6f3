#pragma once
// A progress bar on standard error for long runs: shown only on a terminal,
// and only once a run has taken more than a couple of seconds. It counts
// ticks of one run, or runs of a sweep.

#include <chrono>

namespace tivra::cli {

class Progress {
 public:
  // `every`: look at the clock on every so many steps only. `already`: steps
  // done before this start (a resumed sweep), left out of the rate.
  Progress(long long total, bool terminal, const char* unit = "ticks", long long every = 64,
           long long already = 0)
      : total_(total), already_(already), every_(every), terminal_(terminal), unit_(unit) {}
  void Tick(long long done) {
    if (!terminal_ || done % every_ != 0) return;
    Draw(done);
  }
  void Done();

 private:
  void Draw(long long done);
  using Clock = std::chrono::steady_clock;
  long long total_;
  long long already_;
  long long every_;
  bool terminal_;
  const char* unit_;
  bool shown_ = false;
  Clock::time_point start_ = Clock::now();
  Clock::time_point last_ = start_;
};

}  // namespace tivra::cli
