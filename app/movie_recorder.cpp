#include "app/movie_recorder.h"

#include <algorithm>

namespace tivra {

MovieRecorder::~MovieRecorder() { JoinEncoder(); }

bool MovieRecorder::Start(const std::string& path, int width, int height, std::string& error) {
  Stop();
  movie::MovieSettings settings;
  settings.width = width;
  settings.height = height;
  settings.fps = kFramesPerSecond;
  writer_ = movie::MovieWriter::Open(path, settings, error);
  width_ = width;
  height_ = height;
  ticks_ = 0;
  frames_ = 0;
  error_.clear();
  if (writer_ == nullptr) return false;
  closing_ = false;
  failed_ = false;
  bytes_ = 0;
  encoder_ = std::thread([this] { Encode(); });
  return true;
}

MovieRecorder::Frame MovieRecorder::TakeBuffer(int w, int h) {
  Frame frame;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!spare_.empty()) {
      frame = std::move(spare_.back());
      spare_.pop_back();
    }
  }
  frame.width = w;
  frame.height = h;
  frame.pixels.assign(static_cast<size_t>(w) * h, 0xFF000000u);
  return frame;
}

bool MovieRecorder::Tick(const Raster& window, int client_width, int client_height) {
  if (!writer_) return true;
  if (failed_) return Failed();
  if (++ticks_ % kTicksPerFrame != 0) return true;
  const int w = std::max(0, std::min({width_, window.Width(), client_width}));
  const int h = std::max(0, std::min({height_, window.Height(), client_height}));
  // The picture as shown: the raster keeps cycled rows in rings.
  Frame frame = TakeBuffer(w, h);
  if (w > 0 && h > 0)
    window.Read({0, 0, w - 1, h - 1}, frame.pixels.data(), static_cast<size_t>(w));
  return Queue(std::move(frame));
}

bool MovieRecorder::Tick(const std::function<QImage()>& picture) {
  if (!writer_) return true;
  if (failed_) return Failed();
  if (++ticks_ % kTicksPerFrame != 0) return true;
  const QImage image = picture().convertToFormat(QImage::Format_RGB32);
  const int w = std::max(0, std::min(width_, image.width()));
  const int h = std::max(0, std::min(height_, image.height()));
  Frame frame = TakeBuffer(w, h);
  for (int y = 0; y < h; ++y) {
    const auto* line = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
    std::copy(line, line + w, frame.pixels.begin() + static_cast<ptrdiff_t>(y) * w);
  }
  return Queue(std::move(frame));
}

bool MovieRecorder::Queue(Frame frame) {
  bool queued = false;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return queue_.size() < kQueuedFrames || failed_; });
    queued = !failed_;
    if (queued) queue_.push_back(std::move(frame));
  }
  if (!queued) return Failed();
  ++frames_;
  changed_.notify_all();
  return true;
}

void MovieRecorder::Encode() {
  for (;;) {
    Frame frame;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return !queue_.empty() || closing_; });
      if (queue_.empty()) return;
      frame = std::move(queue_.front());
      queue_.pop_front();
    }
    changed_.notify_all();
    const movie::RgbFrame rgb{frame.width, frame.height, frame.pixels.data(),
                              static_cast<size_t>(frame.width)};
    const bool ok = writer_->AddFrame(rgb);
    bytes_ = writer_->Bytes();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!ok) {
        // What is still queued is never encoded: the movie is dropped.
        failed_ = true;
        queue_.clear();
      }
      if (spare_.size() < kQueuedFrames) spare_.push_back(std::move(frame));
    }
    if (!ok) {
      changed_.notify_all();
      return;
    }
  }
}

void MovieRecorder::JoinEncoder() {
  if (!encoder_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
  }
  changed_.notify_all();
  encoder_.join();
}

bool MovieRecorder::Failed() {
  JoinEncoder();
  error_ = writer_->Error();
  frames_ = writer_->Frames();
  writer_.reset();
  return false;
}

bool MovieRecorder::Stop() {
  if (!writer_) return true;
  JoinEncoder();
  if (failed_) return Failed();
  frames_ = writer_->Frames();
  const bool ok = writer_->Finish();
  if (!ok) error_ = writer_->Error();
  writer_.reset();
  return ok;
}

QString MovieRecorder::StatusText() const {
  if (!writer_) return {};
  const double mb = static_cast<double>(Bytes()) / (1024.0 * 1024.0);
  return QString("Recording: %1 frames, %2 MB").arg(Frames()).arg(mb, 0, 'f', 1);
}

}  // namespace tivra
