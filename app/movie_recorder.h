#pragma once
// Recording the window picture while the simulation runs: one frame after
// every third tick (the window's own rhythm in the space-time views), at 30
// frames per second, into the movie file chosen when recording started. The
// movie's size is the client area at the start; the frames always are what
// the window shows at their tick.

#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "movie/movie_writer.h"
#include "render/bitmap.h"

namespace tivra {

class MovieRecorder {
 public:
  static constexpr int kTicksPerFrame = 3;
  static constexpr int kFramesPerSecond = 30;

  // Starts a movie of `width` x `height` pixels; on failure returns false
  // with the reason in `error`.
  bool Start(const std::string& path, int width, int height, std::string& error);
  // After a tick that computed rows: every third one adds the window's
  // picture, the client area of `client_width` x `client_height` of it (a
  // window made smaller since the start leaves black at the right and
  // bottom). False (recording stopped, Error() set) when the movie failed.
  bool Tick(const Raster& window, int client_width, int client_height);
  // Ends the movie and puts the file in place; false with Error() set when
  // that failed (no file is then left).
  bool Stop();

  bool Recording() const { return writer_ != nullptr; }
  long long Frames() const { return writer_ ? writer_->Frames() : frames_; }
  long long Bytes() const { return writer_ ? writer_->Bytes() : 0; }
  const std::string& Error() const { return error_; }
  // The status bar's text: "Recording: 12 frames, 1.4 MB", empty when idle.
  QString StatusText() const;

 private:
  std::unique_ptr<movie::MovieWriter> writer_;
  int width_ = 0;
  int height_ = 0;
  long long ticks_ = 0;
  long long frames_ = 0;
  std::vector<uint32_t> frame_;
  std::string error_;
};

}  // namespace tivra
