#include "engine/tick_threads.h"

#include <algorithm>

namespace tivra {

TickThreads::TickThreads(int threads) {
  const int workers = std::max(threads, 1) - 1;
  workers_.reserve(static_cast<size_t>(workers));
  for (int i = 0; i < workers; ++i) workers_.emplace_back([this] { Work(); });
}

TickThreads::~TickThreads() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  start_.notify_all();
  for (std::thread& t : workers_) t.join();
}

void TickThreads::Drain(std::unique_lock<std::mutex>& lock) {
  while (next_ < n_) {
    const int i = next_++;
    lock.unlock();
    (*job_)(i);
    lock.lock();
  }
}

void TickThreads::ForEach(int n, const std::function<void(int)>& job) {
  if (workers_.empty()) {
    for (int i = 0; i < n; ++i) job(i);
    return;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  job_ = &job;
  n_ = n;
  next_ = 0;
  busy_ = static_cast<int>(workers_.size());
  ++round_;
  start_.notify_all();
  Drain(lock);
  done_.wait(lock, [this] { return busy_ == 0; });
  job_ = nullptr;
  n_ = 0;
}

void TickThreads::Work() {
  uint64_t seen = 0;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    start_.wait(lock, [&] { return stop_ || round_ != seen; });
    if (stop_) return;
    seen = round_;
    Drain(lock);
    if (--busy_ == 0) done_.notify_one();
  }
}

}  // namespace tivra
