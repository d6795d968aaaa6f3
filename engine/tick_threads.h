#pragma once
// A fixed set of worker threads that the population's batched tick hands
// its CAs to. `ForEach(n, job)` runs job(0) .. job(n-1), each exactly once,
// spread over the workers and the calling thread, and returns when all are
// done; the indices are taken in increasing order from a shared counter, so
// a slow job never holds back the others. With one thread everything runs
// on the caller, in index order.
//
// Nothing else is shared: a job must write only what belongs to its index.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tivra {

class TickThreads {
 public:
  // `threads` counts the calling thread: 1 starts no worker.
  explicit TickThreads(int threads);
  ~TickThreads();
  TickThreads(const TickThreads&) = delete;
  TickThreads& operator=(const TickThreads&) = delete;

  int Threads() const { return static_cast<int>(workers_.size()) + 1; }
  void ForEach(int n, const std::function<void(int)>& job);

 private:
  void Work();
  void Drain(std::unique_lock<std::mutex>& lock);

  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable start_;
  std::condition_variable done_;
  const std::function<void(int)>* job_ = nullptr;
  int n_ = 0;
  int next_ = 0;
  int busy_ = 0;
  uint64_t round_ = 0;
  bool stop_ = false;
};

}  // namespace tivra
