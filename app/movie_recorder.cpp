#include "app/movie_recorder.h"

#include <algorithm>

namespace tivra {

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
  return writer_ != nullptr;
}

bool MovieRecorder::Tick(const Raster& window, int client_width, int client_height) {
  if (!writer_) return true;
  if (++ticks_ % kTicksPerFrame != 0) return true;
  const int w = std::max(0, std::min({width_, window.Width(), client_width}));
  const int h = std::max(0, std::min({height_, window.Height(), client_height}));
  // The picture as shown: the raster keeps cycled rows in rings.
  frame_.assign(static_cast<size_t>(w) * h, 0xFF000000u);
  if (w > 0 && h > 0) window.Read({0, 0, w - 1, h - 1}, frame_.data(), static_cast<size_t>(w));
  const movie::RgbFrame frame{w, h, frame_.data(), static_cast<size_t>(w)};
  if (writer_->AddFrame(frame)) return true;
  error_ = writer_->Error();
  frames_ = writer_->Frames();
  writer_.reset();
  return false;
}

bool MovieRecorder::Stop() {
  if (!writer_) return true;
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
