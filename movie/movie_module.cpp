// libtivra_movie.so: the movie writer's encoders, the only code of TIVRA that
// links FFmpeg. The movie writer (movie_writer.cpp) loads it on its first Open.

#include "movie/movie_module.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "movie/gif_palette.h"
#include "movie/movie_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace tivra::movie {

namespace {

std::string AvText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// A fresh name beside `target` for the file being written; the file exists
// (empty) when this returns a name.
// The target's own name is shortened as needed for the whole to fit NAME_MAX.
std::string TemporaryBeside(const std::string& target, int& error) {
  const size_t slash = target.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  const std::string suffix = ".tmp-XXXXXX";
  if (base.size() > NAME_MAX - suffix.size()) {
    size_t cut = NAME_MAX - suffix.size();
    while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) --cut;
    base.resize(cut);
  }
  std::string pattern = folder + base + suffix;
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  if (fd < 0) {
    error = errno;
    return {};
  }
  // A movie is a new file for whoever reads it: 0666 less the umask.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  close(fd);
  return name.data();
}

// The name a chain of links ends at, which need not exist: a link that leads
// nowhere makes the file it names and stays a link. False for a loop.
bool LinkEnd(const std::string& path, std::string& end) {
  end = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat link {};
    if (lstat(end.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return true;
    char to[PATH_MAX];
    const ssize_t n = readlink(end.c_str(), to, sizeof to - 1);
    if (n < 0) return false;
    const std::string next(to, static_cast<size_t>(n));
    const size_t slash = end.find_last_of('/');
    end = next.starts_with('/') || slash == std::string::npos ? next
                                                              : end.substr(0, slash + 1) + next;
  }
  return false;
}

// A name in /dev itself, where a new file could be renamed over a device.
bool InDeviceFolder(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const std::string folder =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  char* real = realpath(folder.c_str(), nullptr);
  if (real == nullptr) return false;
  const bool dev = std::string(real) == "/dev";
  std::free(real);
  return dev;
}

// Flushes a finished temporary file to disk and renames it over the target.
bool PutInPlace(const std::string& temp, const std::string& target, int& error) {
  const int fd = open(temp.c_str(), O_RDONLY);
  if (fd < 0 || fsync(fd) != 0) {
    error = errno;
    if (fd >= 0) close(fd);
    return false;
  }
  close(fd);
  if (std::rename(temp.c_str(), target.c_str()) != 0) {
    error = errno;
    return false;
  }
  return true;
}

// One movie being encoded; freeing it closes everything FFmpeg holds and
// removes the temporary file unless Finish put it in place.
struct Encoder {
  MovieFormat format = MovieFormat::Mp4;
  std::string target;
  std::string temp;
  int video_width = 0;
  int video_height = 0;
  int frame_duration = 1;  // in the codec's time base
  AVFormatContext* muxer = nullptr;
  AVCodecContext* codec = nullptr;
  AVStream* stream = nullptr;
  SwsContext* scaler = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  GifPalette palette;
  std::vector<uint8_t> indices;
  bool io_open = false;
  long long packets = 0;
  long long frames = 0;

  ~Encoder() {
    sws_freeContext(scaler);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    if (muxer) {
      if (io_open) avio_closep(&muxer->pb);
      avformat_free_context(muxer);
    }
    if (!temp.empty()) std::remove(temp.c_str());
  }
};

// The movie writer has checked the format and the settings.
std::unique_ptr<Encoder> Start(const std::string& path, MovieFormat format,
                               const MovieSettings& settings, std::string& error) {
  av_log_set_level(AV_LOG_QUIET);  // failures reach the user as our own sentences
  auto encoder_state = std::make_unique<Encoder>();
  Encoder& s = *encoder_state;
  s.format = format;
  s.target = path;
  const bool video = s.format != MovieFormat::Gif;
  s.video_width = settings.width + (video ? settings.width % 2 : 0);
  s.video_height = settings.height + (video ? settings.height % 2 : 0);

  // Only a regular file (or a new name) is replaced; a link to one replaces
  // the file it names. Nothing is ever renamed over a device or a folder.
  struct stat target {};
  if (stat(path.c_str(), &target) == 0) {
    if (!S_ISREG(target.st_mode)) {
      error = "The movie can only be written to a regular file.";
      return nullptr;
    }
    char* real = realpath(path.c_str(), nullptr);
    if (real != nullptr) {
      s.target = real;
      std::free(real);
    }
  } else if (!LinkEnd(path, s.target)) {
    error = "The movie cannot be created: " + std::string(std::strerror(ELOOP));
    return nullptr;
  }
  if (InDeviceFolder(s.target)) {
    error = "The movie can only be written to a regular file, not in /dev.";
    return nullptr;
  }
  int sys_error = 0;
  s.temp = TemporaryBeside(s.target, sys_error);
  if (s.temp.empty()) {
    error = "The movie cannot be created: " + std::string(std::strerror(sys_error));
    return nullptr;
  }

  const char* muxer_name = s.format == MovieFormat::Mp4    ? "mp4"
                           : s.format == MovieFormat::WebM ? "webm"
                                                           : "gif";
  const char* encoder_name = s.format == MovieFormat::Mp4    ? "libx264"
                             : s.format == MovieFormat::WebM ? "libvpx-vp9"
                                                             : "gif";
  const AVCodec* encoder = avcodec_find_encoder_by_name(encoder_name);
  if (encoder == nullptr) {
    error = std::string("This build of FFmpeg has no ") + encoder_name + " encoder.";
    return nullptr;
  }
  int rc = avformat_alloc_output_context2(&s.muxer, nullptr, muxer_name, s.temp.c_str());
  if (rc < 0 || s.muxer == nullptr) {
    error = "The movie cannot be started: " + AvText(rc);
    return nullptr;
  }
  s.muxer->flags |= AVFMT_FLAG_BITEXACT;
  s.codec = avcodec_alloc_context3(encoder);
  s.frame = av_frame_alloc();
  s.packet = av_packet_alloc();
  if (!s.codec || !s.frame || !s.packet) {
    error = "Not enough memory for the movie.";
    return nullptr;
  }
  AVCodecContext* c = s.codec;
  c->width = s.video_width;
  c->height = s.video_height;
  c->thread_count = 1;
  c->flags |= AV_CODEC_FLAG_BITEXACT;
  if (s.muxer->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* options = nullptr;
  if (video) {
    c->time_base = AVRational{1, settings.fps};
    c->framerate = AVRational{settings.fps, 1};
    c->pix_fmt = AV_PIX_FMT_YUV444P;
    c->gop_size = 10 * settings.fps;
    c->max_b_frames = s.format == MovieFormat::Mp4 ? 2 : 0;
    c->color_range = AVCOL_RANGE_MPEG;
    c->colorspace = AVCOL_SPC_SMPTE170M;
    c->color_primaries = AVCOL_PRI_SMPTE170M;
    c->color_trc = AVCOL_TRC_SMPTE170M;
    if (s.format == MovieFormat::Mp4) {
      av_dict_set(&options, "preset", "veryfast", 0);
      av_dict_set(&options, "crf", "14", 0);
      av_dict_set(&options, "tune", "psnr", 0);
      av_dict_set(&options, "x264-params", "threads=1:lookahead-threads=1:sliced-threads=0", 0);
    } else {
      av_dict_set(&options, "deadline", "realtime", 0);
      av_dict_set(&options, "cpu-used", "8", 0);
      av_dict_set(&options, "row-mt", "0", 0);
      av_dict_set(&options, "lag-in-frames", "0", 0);
      av_dict_set(&options, "crf", "12", 0);
      av_dict_set(&options, "b", "0", 0);
    }
    s.frame_duration = 1;
  } else {
    // GIF delays are hundredths of a second; players show a delay under two
    // as a tenth of a second, so two is the shortest.
    s.frame_duration = std::max(2, static_cast<int>(std::lround(100.0 / settings.fps)));
    c->time_base = AVRational{1, 100};
    c->pix_fmt = AV_PIX_FMT_PAL8;
    // Each frame is encoded by an encoder of its own with its own table
    // (see AddFrame), so no table is shared between frames.
    av_dict_set(&options, "global_palette", "0", 0);
  }
  rc = avcodec_open2(c, encoder, &options);
  av_dict_free(&options);
  if (rc < 0) {
    error = std::string("The ") + encoder_name + " encoder cannot be started: " + AvText(rc);
    return nullptr;
  }
  s.stream = avformat_new_stream(s.muxer, nullptr);
  if (s.stream == nullptr || avcodec_parameters_from_context(s.stream->codecpar, c) < 0) {
    error = "The movie stream cannot be made.";
    return nullptr;
  }
  s.stream->time_base = c->time_base;
  s.stream->avg_frame_rate = video ? c->framerate : AVRational{100, s.frame_duration};

  s.frame->format = c->pix_fmt;
  s.frame->width = c->width;
  s.frame->height = c->height;
  if (av_frame_get_buffer(s.frame, 0) < 0) {
    error = "Not enough memory for the movie.";
    return nullptr;
  }
  if (video) {
    s.scaler =
        sws_getContext(c->width, c->height, AV_PIX_FMT_BGRA, c->width, c->height, c->pix_fmt,
                       SWS_POINT | SWS_ACCURATE_RND | SWS_BITEXACT, nullptr, nullptr, nullptr);
    if (s.scaler == nullptr) {
      error = "The movie's colour conversion cannot be set up.";
      return nullptr;
    }
    const int* coefficients = sws_getCoefficients(SWS_CS_ITU601);
    sws_setColorspaceDetails(s.scaler, coefficients, 1, coefficients, 0, 0, 1 << 16, 1 << 16);
  }
  rc = avio_open(&s.muxer->pb, s.temp.c_str(), AVIO_FLAG_WRITE);
  if (rc < 0) {
    error = "The movie cannot be created: " + AvText(rc);
    return nullptr;
  }
  s.io_open = true;
  rc = avformat_write_header(s.muxer, nullptr);
  if (rc < 0) {
    error = "The movie cannot be started: " + AvText(rc);
    return nullptr;
  }
  if (!video) s.indices.resize(static_cast<size_t>(s.video_width) * s.video_height);
  return encoder_state;
}

// A GIF encoder's first packet opens with the file's header (signature and
// screen descriptor, and a colour table if the descriptor says so); the
// packets of the fresh encoders after the file's first frame lose it.
void StripGifHeader(AVPacket* packet) {
  constexpr int kSignature = 6, kDescriptor = 7;
  if (packet->size < kSignature + kDescriptor || std::memcmp(packet->data, "GIF8", 4) != 0) return;
  const uint8_t flags = packet->data[kSignature + 4];
  int skip = kSignature + kDescriptor;
  if (flags & 0x80) skip += 3 * (2 << (flags & 7));
  if (skip > packet->size) return;
  packet->data += skip;
  packet->size -= skip;
}

// Sends `frame` (or the end, when null) to the encoder and writes every
// packet it has ready.
int Drain(Encoder& s, AVCodecContext* codec, AVFrame* frame) {
  int rc = avcodec_send_frame(codec, frame);
  if (rc < 0) return rc;
  for (;;) {
    rc = avcodec_receive_packet(codec, s.packet);
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return 0;
    if (rc < 0) return rc;
    if (s.format == MovieFormat::Gif && s.packets > 0) StripGifHeader(s.packet);
    ++s.packets;
    if (s.packet->duration == 0) s.packet->duration = s.frame_duration;
    av_packet_rescale_ts(s.packet, codec->time_base, s.stream->time_base);
    s.packet->stream_index = s.stream->index;
    rc = av_interleaved_write_frame(s.muxer, s.packet);
    if (rc < 0) return rc;
    if (s.muxer->pb->error < 0) return s.muxer->pb->error;
  }
}

// Encodes one padded frame; an empty string, or why it failed.
std::string Encode(Encoder& s, const uint32_t* padded) {
  const int w = s.video_width;
  const int h = s.video_height;
  if (av_frame_make_writable(s.frame) < 0) return "Not enough memory for the movie.";
  if (s.format == MovieFormat::Gif) {
    s.palette.Map(padded, w * h, s.indices.data());
    for (int y = 0; y < h; ++y) {
      std::memcpy(s.frame->data[0] + static_cast<size_t>(y) * s.frame->linesize[0],
                  s.indices.data() + static_cast<size_t>(y) * w, static_cast<size_t>(w));
    }
    std::memcpy(s.frame->data[1], s.palette.Table().data(), AVPALETTE_SIZE);
  } else {
    const uint8_t* source[1] = {reinterpret_cast<const uint8_t*>(padded)};
    const int source_stride[1] = {w * 4};
    sws_scale(s.scaler, source, source_stride, 0, h, s.frame->data, s.frame->linesize);
  }
  s.frame->pts = s.frames * s.frame_duration;
  int rc = 0;
  if (s.format == MovieFormat::Gif) {
    // FFmpeg's GIF encoder keeps the transparent index it chose for its first
    // frame and applies it to later frames whose tables hold a colour there;
    // a fresh encoder per frame chooses it from that frame's own table.
    AVCodecContext* one = avcodec_alloc_context3(s.codec->codec);
    if (one == nullptr) return "Not enough memory for the movie.";
    one->width = s.codec->width;
    one->height = s.codec->height;
    one->time_base = s.codec->time_base;
    one->pix_fmt = s.codec->pix_fmt;
    one->thread_count = 1;
    one->flags = s.codec->flags;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "global_palette", "0", 0);
    rc = avcodec_open2(one, s.codec->codec, &options);
    av_dict_free(&options);
    if (rc >= 0) rc = Drain(s, one, s.frame);
    if (rc >= 0) rc = Drain(s, one, nullptr);
    avcodec_free_context(&one);
  } else {
    rc = Drain(s, s.codec, s.frame);
  }
  if (rc < 0) return "The movie cannot be written: " + AvText(rc);
  ++s.frames;
  return {};
}

// Drains the encoder, closes the file and puts it in place; an empty string,
// or why that failed.
std::string Close(Encoder& s) {
  int rc = s.format == MovieFormat::Gif ? 0 : Drain(s, s.codec, nullptr);
  if (rc < 0) return "The movie cannot be written: " + AvText(rc);
  rc = av_write_trailer(s.muxer);
  if (rc < 0) return "The movie cannot be written: " + AvText(rc);
  s.io_open = false;
  rc = avio_closep(&s.muxer->pb);
  if (rc < 0) return "The movie cannot be written: " + AvText(rc);
  int sys_error = 0;
  if (!PutInPlace(s.temp, s.target, sys_error)) {
    return "The movie cannot be put in place: " + std::string(std::strerror(sys_error));
  }
  s.temp.clear();
  return {};
}

}  // namespace
}  // namespace tivra::movie

// The C face of the module. Nothing thrown crosses it: a failure to allocate
// is a failed movie like any other.

using tivra::movie::Encoder;

struct TivraMovie {
  std::unique_ptr<Encoder> encoder;  // null once finished or failed
  std::string error;

  int Fail(std::string why) {
    if (error.empty()) error = std::move(why);
    encoder.reset();
    return 0;
  }
};

namespace {

constexpr const char* kNoMemory = "Not enough memory for the movie.";

void CopyError(const std::string& text, char* error, size_t error_size) {
  if (error_size == 0) return;
  const size_t n = std::min(text.size(), error_size - 1);
  std::memcpy(error, text.data(), n);
  error[n] = '\0';
}

TivraMovie* MovieOpen(const char* path, int format, int width, int height, int fps, char* error,
                      size_t error_size) {
  try {
    tivra::movie::MovieSettings settings;
    settings.width = width;
    settings.height = height;
    settings.fps = fps;
    if (format < 0 || format > static_cast<int>(tivra::movie::MovieFormat::Gif)) {
      CopyError("A movie file name ends in .mp4, .webm or .gif.", error, error_size);
      return nullptr;
    }
    std::string why;
    auto encoder =
        tivra::movie::Start(path, static_cast<tivra::movie::MovieFormat>(format), settings, why);
    if (!encoder) {
      CopyError(why, error, error_size);
      return nullptr;
    }
    auto* movie = new TivraMovie;
    movie->encoder = std::move(encoder);
    return movie;
  } catch (const std::bad_alloc&) {
    CopyError(kNoMemory, error, error_size);
    return nullptr;
  }
}

int MovieVideoWidth(const TivraMovie* movie) {
  return movie->encoder ? movie->encoder->video_width : 0;
}

int MovieVideoHeight(const TivraMovie* movie) {
  return movie->encoder ? movie->encoder->video_height : 0;
}

int MovieAddFrame(TivraMovie* movie, const uint32_t* pixels) {
  if (!movie->encoder) return 0;
  try {
    const std::string why = tivra::movie::Encode(*movie->encoder, pixels);
    return why.empty() ? 1 : movie->Fail(why);
  } catch (const std::bad_alloc&) {
    return movie->Fail(kNoMemory);
  }
}

int MovieFinish(TivraMovie* movie) {
  if (!movie->encoder) return 0;
  try {
    const std::string why = tivra::movie::Close(*movie->encoder);
    if (!why.empty()) return movie->Fail(why);
    movie->encoder.reset();
    return 1;
  } catch (const std::bad_alloc&) {
    return movie->Fail(kNoMemory);
  }
}

long long MovieBytes(const TivraMovie* movie) {
  const Encoder* s = movie->encoder.get();
  if (s == nullptr || !s->io_open) return 0;
  return avio_tell(s->muxer->pb);
}

const char* MovieError(const TivraMovie* movie) { return movie->error.c_str(); }

void MovieClose(TivraMovie* movie) { delete movie; }

const char* MovieTemporary(const TivraMovie* movie) {
  const Encoder* s = movie->encoder.get();
  return s == nullptr ? "" : s->temp.c_str();
}

constexpr TivraMovieModule kModule = {
    TIVRA_MOVIE_MODULE_VERSION,
    MovieOpen,
    MovieVideoWidth,
    MovieVideoHeight,
    MovieAddFrame,
    MovieFinish,
    MovieBytes,
    MovieError,
    MovieClose,
    MovieTemporary,
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const TivraMovieModule* tivra_movie_module() {
  return &kModule;
}
