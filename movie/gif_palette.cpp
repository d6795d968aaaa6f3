#include "movie/gif_palette.h"

#include <unordered_map>

namespace tivra::movie {

bool GifPalette::Map(const uint32_t* pixels, int count, uint8_t* indices) {
  table_.fill(0xFF000000u);
  std::unordered_map<uint32_t, uint8_t> index;
  int used = 0;
  uint32_t last = 0;
  uint8_t last_index = 0;
  bool exact = true;
  for (int i = 0; i < count && exact; ++i) {
    const uint32_t p = pixels[i] | 0xFF000000u;
    if (i > 0 && p == last) {
      indices[i] = last_index;
      continue;
    }
    auto it = index.find(p);
    if (it == index.end()) {
      if (used == 256) {
        exact = false;
        break;
      }
      table_[static_cast<size_t>(used)] = p;
      it = index.emplace(p, static_cast<uint8_t>(used++)).first;
    }
    last = p;
    last_index = it->second;
    indices[i] = last_index;
  }
  if (exact) return true;

  for (int i = 0; i < 256; ++i) {
    const uint32_t r = static_cast<uint32_t>((i >> 5) & 7) * 255 / 7;
    const uint32_t g = static_cast<uint32_t>((i >> 2) & 7) * 255 / 7;
    const uint32_t b = static_cast<uint32_t>(i & 3) * 255 / 3;
    table_[static_cast<size_t>(i)] = 0xFF000000u | (r << 16) | (g << 8) | b;
  }
  for (int i = 0; i < count; ++i) {
    const uint32_t p = pixels[i];
    const uint32_t r = (((p >> 16) & 0xFF) * 7 + 127) / 255;
    const uint32_t g = (((p >> 8) & 0xFF) * 7 + 127) / 255;
    const uint32_t b = ((p & 0xFF) * 3 + 127) / 255;
    indices[i] = static_cast<uint8_t>((r << 5) | (g << 2) | b);
  }
  return false;
}

}  // namespace tivra::movie
