#pragma once
// Reading movies back in tests through the ffprobe and ffmpeg programs: what
// a standard player sees, independent of the writer's own code.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace tivra::testing {

inline std::string Capture(const std::string& command) {
  std::string out;
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[65536];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

struct MovieInfo {
  std::string codec;
  int width = 0;
  int height = 0;
  long long frames = 0;
};

// The first video stream as ffprobe reads it; an empty codec when it cannot.
inline MovieInfo Probe(const std::string& path) {
  const std::string out = Capture(
      "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
      "stream=codec_name,width,height,nb_read_frames -of default=noprint_wrappers=1 '" +
      path + "' 2>/dev/null");
  MovieInfo info;
  size_t start = 0;
  while (start < out.size()) {
    size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    const std::string line = out.substr(start, end - start);
    const size_t eq = line.find('=');
    if (eq != std::string::npos) {
      const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
      if (key == "codec_name") info.codec = value;
      if (key == "width") info.width = std::stoi(value);
      if (key == "height") info.height = std::stoi(value);
      if (key == "nb_read_frames") info.frames = std::stoll(value);
    }
    start = end + 1;
  }
  return info;
}

// Every frame decoded to packed 8-bit R, G, B, width * height * 3 bytes each.
inline std::vector<std::string> DecodeRgb(const std::string& path, int width, int height) {
  const std::string all =
      Capture("ffmpeg -v error -i '" + path +
              "' -fps_mode passthrough -f rawvideo -pix_fmt rgb24 - 2>/dev/null");
  const size_t size = static_cast<size_t>(width) * height * 3;
  std::vector<std::string> frames;
  for (size_t at = 0; size > 0 && at + size <= all.size(); at += size) {
    frames.push_back(all.substr(at, size));
  }
  return frames;
}

// 0xFFRRGGBB pixels of a width x height picture (rows `stride` apart),
// padded with black to `out_width` x `out_height`, as packed R, G, B.
inline std::string RgbOf(const uint32_t* pixels, int width, int height, size_t stride,
                         int out_width, int out_height) {
  std::string rgb(static_cast<size_t>(out_width) * out_height * 3, '\0');
  for (int y = 0; y < height && y < out_height; ++y) {
    for (int x = 0; x < width && x < out_width; ++x) {
      const uint32_t p = pixels[static_cast<size_t>(y) * stride + x];
      const size_t at = (static_cast<size_t>(y) * out_width + x) * 3;
      rgb[at] = static_cast<char>((p >> 16) & 0xFF);
      rgb[at + 1] = static_cast<char>((p >> 8) & 0xFF);
      rgb[at + 2] = static_cast<char>(p & 0xFF);
    }
  }
  return rgb;
}

// Peak signal-to-noise ratio in dB; infinity for equal pictures.
inline double Psnr(const std::string& a, const std::string& b) {
  if (a.size() != b.size() || a.empty()) return 0;
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    const double d = static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i]);
    sum += d * d;
  }
  if (sum == 0) return INFINITY;
  return 10 * std::log10(255.0 * 255.0 * static_cast<double>(a.size()) / sum);
}

}  // namespace tivra::testing
