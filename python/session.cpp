#include "python/session.h"

#include <pthread.h>

#include <algorithm>
#include <new>
#include <set>
#include <stdexcept>
#include <string>

namespace tivra::python {

// Every live session, for the fork handlers: before a fork each lab's lock
// is taken where it is free; in the child the locks taken are released, a
// lab whose lock another thread held is marked busy and given a fresh lock,
// and no lab keeps the tick threads, which the child does not have.
struct ForkGuard {
  static std::mutex& Mutex() {
    static std::mutex m;
    return m;
  }
  static std::set<Session*>& Live() {
    static std::set<Session*> live;
    return live;
  }
  static void Prepare() {
    Mutex().lock();
    for (Session* s : Live()) s->held_for_fork_ = s->guard.try_lock();
  }
  static void Parent() {
    for (Session* s : Live()) {
      if (s->held_for_fork_) s->guard.unlock();
    }
    Mutex().unlock();
  }
  static void Child() {
    for (Session* s : Live()) {
      if (s->held_for_fork_) {
        s->guard.unlock();
      } else {
        // Its owner is a thread this process does not have.
        new (&s->guard) std::mutex;
        s->forked_busy = true;
      }
      // The workers are threads of the parent: their object is left as it is.
      (void)s->threads_.release();
    }
    new (&Mutex()) std::mutex;
  }
  static void Add(Session* s) {
    static std::once_flag once;
    std::call_once(once, [] { pthread_atfork(&Prepare, &Parent, &Child); });
    std::lock_guard lock(Mutex());
    Live().insert(s);
  }
  static void Remove(Session* s) {
    std::lock_guard lock(Mutex());
    Live().erase(s);
  }
};

Session::Session(int w, int h, const lab::StartUp& start) : width(w), height(h), host(w, h) {
  lab = std::make_unique<lab::Lab>(host, start);
  if (!lab->Ok() || host.Destroyed()) {
    const std::string why = host.TakeLastMessage();
    throw std::runtime_error(why.empty() ? "the lab could not be made" : why);
  }
  ForkGuard::Add(this);
}

Session::~Session() { ForkGuard::Remove(this); }

TickThreads& Session::Threads() {
  if (!threads_) threads_ = std::make_unique<TickThreads>(1);
  return *threads_;
}

void Session::Remember(int index, const uint8_t* row, int cells) {
  if (index != recent_index_ || cells != recent_cells_) {
    recent_index_ = index;
    recent_cells_ = cells;
    recent_count_ = 0;
    recent_.assign(static_cast<size_t>(kRecentRows) * static_cast<size_t>(cells), 0);
  }
  std::copy_n(row, cells, recent_.begin() + (recent_count_ % kRecentRows) * cells);
  ++recent_count_;
}

std::vector<uint8_t> Session::Recent(int index, int cells, int& rows) const {
  rows = 0;
  if (index != recent_index_ || cells != recent_cells_) return {};
  rows = static_cast<int>(std::min<long long>(recent_count_, kRecentRows));
  std::vector<uint8_t> out(static_cast<size_t>(rows) * static_cast<size_t>(cells));
  for (int r = 0; r < rows; ++r) {
    const long long at = (recent_count_ - rows + r) % kRecentRows;
    std::copy_n(recent_.begin() + at * cells, cells,
                out.begin() + static_cast<long long>(r) * cells);
  }
  return out;
}

}  // namespace tivra::python
