#pragma once
// A lab owned by the Python objects that look into it: the CA of tivra.CA,
// or a Population and the CAs taken from it. Labs share nothing, so each
// has a lock of its own: calls on one lab wait for each other, calls on
// different labs run side by side. A fork while a lab is busy leaves the
// child a lab that refuses every call, never one that hangs.

#include <memory>
#include <mutex>
#include <vector>

#include "engine/tick_threads.h"
#include "lab/lab.h"
#include "lab/recording_host.h"

namespace tivra::python {

struct Session {
  // The lab of `start` on a headless window of width x height; throws
  // std::runtime_error with the window's message when it cannot be made.
  Session(int width, int height, const lab::StartUp& start);

  CAlist& population() const { return lab->Population(); }
  // The workers of a population's tick, made at its first tick: a lone CA
  // steps on the calling thread and never needs them.
  TickThreads& Threads();

  int width, height;
  lab::RecordingHost host;
  std::unique_ptr<lab::Lab> lab;  // after the host: detached before it goes
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  std::mutex guard;  // taken through Locked (python/module.cpp)
  long long ticks = 0;
  // In a child process forked while another thread held `guard`: the lab
  // may be half-way through a step, and every call on it is refused.
  bool forked_busy = false;
  bool lone = false;  // the lab of one CA, not a Population's

  // The newest rows of the CA last stepped or set, a ring: what its
  // picture shows in a notebook. A row of another CA or width starts it
  // again.
  static constexpr int kRecentRows = 256;
  void Remember(int index, const uint8_t* row, int cells);
  // The rows remembered for CA `index`, oldest first.
  std::vector<uint8_t> Recent(int index, int cells, int& rows) const;

 private:
  friend struct ForkGuard;
  bool held_for_fork_ = false;
  std::unique_ptr<TickThreads> threads_;
  std::vector<uint8_t> recent_;
  int recent_index_ = -1, recent_cells_ = 0;
  long long recent_count_ = 0;
};

}  // namespace tivra::python
