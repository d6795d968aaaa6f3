#include "python/session.h"

#include <stdexcept>
#include <string>

namespace tivra::python {

Session::Session(int w, int h, const lab::StartUp& start) : width(w), height(h), host(w, h) {
  lab = std::make_unique<lab::Lab>(host, start);
  if (!lab->Ok() || host.Destroyed()) {
    const std::string why = host.TakeLastMessage();
    throw std::runtime_error(why.empty() ? "the lab could not be made" : why);
  }
}

TickThreads& Session::Threads() {
  if (!threads_) threads_ = std::make_unique<TickThreads>(1);
  return *threads_;
}

}  // namespace tivra::python
