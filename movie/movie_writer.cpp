// The movie writer's side that every program links: names, settings and
// padding here, the encoders in libtivra_movie.so, loaded on the first Open
// so that a program which never writes a movie never maps FFmpeg.
//
// The module is looked for only in fixed places tied to the executable, never
// the current folder or the loader's search path: beside the executable, in
// the installed layout's library folder for it (TIVRA_MOVIE_INSTALLED_DIR,
// relative to the executable's folder), and, for an executable inside the
// build tree, where the build put it. TIVRA_MOVIE_MODULE names a file to use
// instead, at the user's own choice.

#include "movie/movie_writer.h"

#include <dlfcn.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "movie/movie_module.h"

namespace tivra::movie {

std::optional<MovieFormat> FormatForPath(const std::string& path) {
  const size_t dot = path.find_last_of('.');
  const size_t slash = path.find_last_of('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::nullopt;
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == "mp4") return MovieFormat::Mp4;
  if (ext == "webm") return MovieFormat::WebM;
  if (ext == "gif") return MovieFormat::Gif;
  return std::nullopt;
}

namespace {

constexpr const char* kModuleName = TIVRA_MOVIE_MODULE_NAME;
const std::string kNeeded = std::string("Movies need ") + kModuleName + ": ";

std::string RealPath(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  if (real == nullptr) return {};
  std::string result = real;
  std::free(real);
  return result;
}

// The places to look, best first.
std::vector<std::string> Places() {
  const std::string exe = RealPath("/proc/self/exe");
  if (exe.empty()) return {};
  const std::string folder = exe.substr(0, exe.find_last_of('/'));
  // The executable's path is real, so ".." may be taken off by hand.
  const std::string installed =
      std::filesystem::path(folder + "/" TIVRA_MOVIE_INSTALLED_DIR "/" + kModuleName)
          .lexically_normal()
          .string();
  std::vector<std::string> places = {folder + "/" + kModuleName, installed};
  const std::string build = RealPath(TIVRA_BUILD_DIR);
  if (!build.empty() && exe.compare(0, build.size() + 1, build + "/") == 0) {
    places.push_back(TIVRA_MOVIE_BUILT_PATH);
  }
  return places;
}

bool Exists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

// Opens the module at `path` and checks its table.
const TivraMovieModule* LoadFrom(const std::string& path, std::string& error) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    error = kNeeded + path + " cannot be loaded (" + (why ? why : "no reason given") + ").";
    return nullptr;
  }
  const auto entry =
      reinterpret_cast<TivraMovieModuleEntry>(dlsym(handle, TIVRA_MOVIE_MODULE_ENTRY));
  const TivraMovieModule* table = entry ? entry() : nullptr;
  if (table == nullptr) {
    error = kNeeded + path + " is not TIVRA's movie module.";
  } else if (table->version != TIVRA_MOVIE_MODULE_VERSION) {
    error = kNeeded + path + " is of version " + std::to_string(table->version) + ", not " +
            std::to_string(TIVRA_MOVIE_MODULE_VERSION) + ".";
    table = nullptr;
  }
  if (table == nullptr) dlclose(handle);
  return table;
}

// The module, loaded on the first call that finds it and kept loaded; a
// failure is tried again on the next call.
const TivraMovieModule* Module(std::string& error) {
  static std::mutex mutex;
  static const TivraMovieModule* loaded = nullptr;
  const std::lock_guard<std::mutex> lock(mutex);
  if (loaded != nullptr) return loaded;
  const char* chosen = std::getenv("TIVRA_MOVIE_MODULE");
  if (chosen != nullptr && *chosen != '\0') {
    std::string path = chosen;
    if (path.find('/') == std::string::npos) path = "./" + path;  // a file, not a search
    if (!Exists(path)) {
      error = kNeeded + path + " (TIVRA_MOVIE_MODULE) not found.";
      return nullptr;
    }
    return loaded = LoadFrom(path, error);
  }
  const std::vector<std::string> places = Places();
  for (const std::string& path : places) {
    if (Exists(path)) return loaded = LoadFrom(path, error);
  }
  std::string list;
  for (size_t i = 0; i < places.size(); ++i) {
    if (i > 0) list += i + 1 == places.size() ? " or " : ", ";
    list += places[i];
  }
  error = kNeeded + (list.empty() ? "the executable's own place is unknown" : list + " not found") +
          ".";
  return nullptr;
}

}  // namespace

struct MovieWriter::State {
  const TivraMovieModule* module = nullptr;
  TivraMovie* movie = nullptr;
  MovieSettings settings;
  int video_width = 0;
  int video_height = 0;
  std::vector<uint32_t> padded;

  ~State() { module->close(movie); }
};

std::unique_ptr<MovieWriter> MovieWriter::Open(const std::string& path,
                                               const MovieSettings& settings, std::string& error) {
  const std::optional<MovieFormat> format = FormatForPath(path);
  if (!format) {
    error = "A movie file name ends in .mp4, .webm or .gif.";
    return nullptr;
  }
  if (settings.width < 1 || settings.height < 1 || settings.fps < 1 || settings.fps > 100) {
    error = "A movie needs a picture and 1 to 100 frames per second.";
    return nullptr;
  }
  const TivraMovieModule* module = Module(error);
  if (module == nullptr) return nullptr;
  char why[512] = {};
  TivraMovie* movie = module->open(path.c_str(), static_cast<int>(*format), settings.width,
                                   settings.height, settings.fps, why, sizeof why);
  if (movie == nullptr) {
    error = why;
    return nullptr;
  }
  std::unique_ptr<MovieWriter> writer(new MovieWriter);
  writer->state_ = std::make_unique<State>();
  State& s = *writer->state_;
  s.module = module;
  s.movie = movie;
  s.settings = settings;
  s.video_width = module->video_width(movie);
  s.video_height = module->video_height(movie);
  s.padded.assign(static_cast<size_t>(s.video_width) * s.video_height, 0xFF000000u);
  return writer;
}

MovieWriter::~MovieWriter() = default;

int MovieWriter::VideoWidth() const { return state_ ? state_->video_width : 0; }
int MovieWriter::VideoHeight() const { return state_ ? state_->video_height : 0; }

long long MovieWriter::Bytes() const { return state_ ? state_->module->bytes(state_->movie) : 0; }

bool MovieWriter::Fail(const std::string& why) {
  if (error_.empty()) error_ = why;
  state_.reset();
  return false;
}

bool MovieWriter::AddFrame(const RgbFrame& picture) {
  if (!state_) return false;
  State& s = *state_;
  const int w = s.video_width;
  const int h = s.video_height;
  const int cw = std::min(picture.width, s.settings.width);
  const int ch = std::min(picture.height, s.settings.height);
  std::fill(s.padded.begin(), s.padded.end(), 0xFF000000u);
  for (int y = 0; y < ch; ++y) {
    const uint32_t* from = picture.pixels + static_cast<size_t>(y) * picture.stride;
    uint32_t* to = s.padded.data() + static_cast<size_t>(y) * w;
    for (int x = 0; x < cw; ++x) to[x] = from[x] | 0xFF000000u;
  }
  if (s.settings.on_frame) s.settings.on_frame(s.padded, w, h);
  if (!s.module->add_frame(s.movie, s.padded.data())) return Fail(s.module->error(s.movie));
  ++frames_;
  return true;
}

bool MovieWriter::Finish() {
  if (!state_) return false;
  // The encoders would write a header alone, which no player opens.
  if (frames_ == 0) return Fail("A movie needs at least one frame; none was recorded.");
  if (!state_->module->finish(state_->movie)) return Fail(state_->module->error(state_->movie));
  state_.reset();
  return true;
}

void MovieWriter::Abandon() { state_.reset(); }

std::string MovieWriter::TemporaryPath() const {
  return state_ ? std::string(state_->module->temporary(state_->movie)) : std::string();
}

}  // namespace tivra::movie
