#pragma once
// Recording the window picture while the simulation runs: one frame after
// every third tick (the window's own rhythm in the space-time views), at 30
// frames per second, into the movie file chosen when recording started. The
// movie's size is the client area at the start; the frames always are what
// the window shows at their tick.
//
// The encoder runs on a thread of its own, so the run keeps its speed: each
// frame is copied into a queue of at most kQueuedFrames, taken in order by
// the one encoding thread (the file is the same as encoded in place), and a
// tick waits only while the queue is full. A failure of the encoder is seen
// at the next tick or at Stop.

#include <QImage>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "movie/movie_writer.h"
#include "render/bitmap.h"

namespace tivra {

class MovieRecorder {
 public:
  static constexpr int kTicksPerFrame = 3;
  static constexpr int kFramesPerSecond = 30;
  static constexpr size_t kQueuedFrames = 8;

  MovieRecorder() = default;
  // A movie still being recorded is dropped: no file is left.
  ~MovieRecorder();
  MovieRecorder(const MovieRecorder&) = delete;
  MovieRecorder& operator=(const MovieRecorder&) = delete;

  // Starts a movie of `width` x `height` pixels; on failure returns false
  // with the reason in `error`.
  bool Start(const std::string& path, int width, int height, std::string& error);
  // After a tick that computed rows: every third one adds the window's
  // picture, the client area of `client_width` x `client_height` of it (a
  // window made smaller since the start leaves black at the right and
  // bottom). False (recording stopped, Error() set) when the movie failed.
  bool Tick(const Raster& window, int client_width, int client_height);
  // The same for a picture made only when a frame is due (the window with
  // its captions painted over it): what lies beyond it is black.
  bool Tick(const std::function<QImage()>& picture);
  // Ends the movie and puts the file in place; false with Error() set when
  // that failed (no file is then left).
  bool Stop();

  bool Recording() const { return writer_ != nullptr; }
  // Frames recorded so far (some may still wait for the encoder).
  long long Frames() const { return frames_; }
  // Bytes the encoder has written so far.
  long long Bytes() const { return writer_ ? bytes_.load() : 0; }
  const std::string& Error() const { return error_; }
  // The status bar's text: "Recording: 12 frames, 1.4 MB", empty when idle.
  QString StatusText() const;

 private:
  struct Frame {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
  };
  // A buffer for the next frame, of w x h black pixels.
  Frame TakeBuffer(int w, int h);
  // Hands the frame to the encoder; false when the movie failed.
  bool Queue(Frame frame);
  // The encoding thread.
  void Encode();
  // Lets the encoder finish what is queued and ends its thread.
  void JoinEncoder();
  // The end of a movie whose encoder failed.
  bool Failed();

  std::unique_ptr<movie::MovieWriter> writer_;
  int width_ = 0;
  int height_ = 0;
  long long ticks_ = 0;
  long long frames_ = 0;
  std::string error_;

  std::thread encoder_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Frame> queue_;   // under mutex_
  std::vector<Frame> spare_;  // under mutex_: buffers to use again
  bool closing_ = false;      // under mutex_
  std::atomic<bool> failed_{false};
  std::atomic<long long> bytes_{0};
};

}  // namespace tivra
