#pragma once
// A progress bar on standard error for long runs: shown only on a terminal,
// and only once a run has taken more than a couple of seconds.

#include <chrono>

namespace tivra::cli {

class Progress {
 public:
  Progress(long long total, bool terminal) : total_(total), terminal_(terminal) {}
  void Tick(long long done) {
    if (!terminal_ || (done & 63) != 0) return;
    Draw(done);
  }
  void Done();

 private:
  void Draw(long long done);
  using Clock = std::chrono::steady_clock;
  long long total_;
  bool terminal_;
  bool shown_ = false;
  Clock::time_point start_ = Clock::now();
  Clock::time_point last_ = start_;
};

}  // namespace tivra::cli
