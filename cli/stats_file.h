#pragma once
// The --stats CSV: a header line, then one line per entropy window that a
// shown CA closes, in tick order and, within a tick, in CA order. Windows
// arrive from the CAs' own threads during a batch of ticks; each CA's go to
// its own list, and Flush() merges and writes them once the batch is over.

#include <cstdio>
#include <string>
#include <vector>

#include "engine/calist.h"
#include "engine/window_stats.h"

namespace tivra::cli {

class StatsFile : public WindowObserver {
 public:
  // Takes ownership of an open file and writes the header line.
  explicit StatsFile(std::FILE* file);
  ~StatsFile() override;
  StatsFile(const StatsFile&) = delete;
  StatsFile& operator=(const StatsFile&) = delete;

  void WindowClosed(const WindowStats& stats) override;
  // Writes the windows closed so far, in order.
  void Flush();
  // Flushes and closes the file; false when a write or the close failed.
  bool Close();

  static std::string Line(const WindowStats& s);

 private:
  std::FILE* file_;
  std::vector<WindowStats> pending_[kMaxCAs];
  std::vector<WindowStats> merged_;
};

}  // namespace tivra::cli
