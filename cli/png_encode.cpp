#include "cli/png_encode.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <vector>

namespace tivra::cli {
namespace {

void Append(png_structp png, png_bytep data, size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))
      ->append(reinterpret_cast<const char*>(data), length);
}

void NoFlush(png_structp) {}

// The pictures the runner wrote before had a pHYs chunk of 100 dots per inch
// (3937 per metre) and otherwise libpng's defaults; they still come out byte
// for byte the same.
constexpr png_uint_32 kDotsPerMetre = 3937;

// Everything with a destructor lives in the caller: a libpng error jumps
// back over this frame.
bool Encode(const Raster& raster, int width, int height, std::vector<uint32_t>& pixels,
            std::vector<png_byte>& row, std::string& out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &out, Append, NoFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_pHYs(png, info, kDotsPerMetre, kDotsPerMetre, PNG_RESOLUTION_METER);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    raster.Read({0, y, width - 1, y}, pixels.data(), pixels.size());
    png_bytep p = row.data();
    for (uint32_t pixel : pixels) {
      *p++ = static_cast<png_byte>(pixel >> 16);
      *p++ = static_cast<png_byte>(pixel >> 8);
      *p++ = static_cast<png_byte>(pixel);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

std::string EncodePng(const Raster& raster, int width, int height) {
  width = std::min(width, raster.Width());
  height = std::min(height, raster.Height());
  if (width <= 0 || height <= 0) return {};
  std::vector<uint32_t> pixels(static_cast<size_t>(width));
  std::vector<png_byte> row(static_cast<size_t>(width) * 3);
  std::string out;
  if (!Encode(raster, width, height, pixels, row, out)) return {};
  return out;
}

}  // namespace tivra::cli
