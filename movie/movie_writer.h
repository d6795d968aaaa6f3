#pragma once
// A movie of the window picture: frames of 0xFFRRGGBB pixels (the rasters'
// and QImage::Format_RGB32's form) in, an MP4 (H.264), WebM (VP9) or GIF file
// out, chosen by the file's extension.
//
// Every encoder runs with fixed settings on one thread, so the same frames
// always make the same file. The movie's size is fixed when it is opened; a
// later frame of another size is cut or padded with black at its right and
// bottom. For the video codecs an odd width or height gains one black column
// or row. A GIF frame of a picture with at most 256 colours holds it exactly.
//
// The file is written beside its target under a temporary name and renamed
// over the target only by a successful Finish; a failure, Abandon or the
// writer's destruction before Finish removes the temporary file and leaves
// the target as it was.
//
// The encoders are FFmpeg's, inside libtivra_movie.so, which the first Open
// loads (movie_writer.cpp says from where); without it every Open fails with
// a sentence that says so.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tivra::movie {

enum class MovieFormat { Mp4, WebM, Gif };

// The format a file name asks for (".mp4", ".webm", ".gif", any case).
std::optional<MovieFormat> FormatForPath(const std::string& path);

// One picture: `height` rows of `width` pixels, rows `stride` pixels apart.
struct RgbFrame {
  int width = 0;
  int height = 0;
  const uint32_t* pixels = nullptr;
  size_t stride = 0;
};

struct MovieSettings {
  int width = 0;  // the picture's size; the video's own may be one larger
  int height = 0;
  int fps = 30;  // 1 .. 100; a GIF shows each frame for the nearest hundredths, at least 2
  // Called with each frame exactly as it goes to the encoder (padded, 0xFFRRGGBB).
  std::function<void(const std::vector<uint32_t>& pixels, int width, int height)> on_frame;
};

class MovieWriter {
 public:
  // Opens a movie at `path`; on failure returns null and sets `error` to a
  // sentence for the user.
  static std::unique_ptr<MovieWriter> Open(const std::string& path, const MovieSettings& settings,
                                           std::string& error);
  ~MovieWriter();
  MovieWriter(const MovieWriter&) = delete;
  MovieWriter& operator=(const MovieWriter&) = delete;

  // Encodes one frame. False (and Error() set) when the encoder or the disk
  // refused; the movie is then abandoned.
  bool AddFrame(const RgbFrame& frame);
  // Drains the encoder, closes the file and puts it in place; a movie of no
  // frame fails and leaves no file.
  bool Finish();
  // Drops the movie: no file is left.
  void Abandon();

  long long Frames() const { return frames_; }
  // Bytes written to the file so far.
  long long Bytes() const;
  // The encoded size, after padding.
  int VideoWidth() const;
  int VideoHeight() const;
  const std::string& Error() const { return error_; }
  // The temporary file being written (empty once finished or dropped), for
  // a program's signal handler to remove.
  std::string TemporaryPath() const;

  struct State;

 private:
  MovieWriter() = default;
  bool Fail(const std::string& why);

  std::unique_ptr<State> state_;
  long long frames_ = 0;
  std::string error_;
};

}  // namespace tivra::movie
