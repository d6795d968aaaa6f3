#include "python/session.h"

#include <algorithm>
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
