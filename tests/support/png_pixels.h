#pragma once
// A PNG file decoded through libpng to the raster's 0xFFRRGGBB pixels, row by
// row, for tests that hold the runner's pictures against something else.

#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tivra::testing {

struct PngPixels {
  int width = 0;  // 0: the file could not be read as PNG
  int height = 0;
  std::vector<uint32_t> pixels;  // width * height
};

inline PngPixels ReadPng(const std::string& file) {
  PngPixels out;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, file.c_str())) return out;
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
    png_image_free(&image);
    return out;
  }
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.pixels.resize(static_cast<size_t>(out.width) * out.height);
  for (size_t i = 0; i < out.pixels.size(); ++i) {
    out.pixels[i] =
        0xFF000000u | uint32_t{rgb[3 * i]} << 16 | uint32_t{rgb[3 * i + 1]} << 8 | rgb[3 * i + 2];
  }
  return out;
}

}  // namespace tivra::testing
