#pragma once
// The colour table of one GIF frame: the picture's own colours in the order
// they first appear, so a picture of at most 256 colours is held exactly. A
// picture of more falls back to a fixed table of 8 reds, 8 greens and 4
// blues, each pixel taking the nearest level per channel.

#include <array>
#include <cstddef>
#include <cstdint>

namespace tivra::movie {

class GifPalette {
 public:
  // Maps `count` 0xFFRRGGBB pixels to indices; false when the picture needed
  // the fixed table.
  bool Map(const uint32_t* pixels, int count, uint8_t* indices);
  // The table in FFmpeg's PAL8 form (0xAARRGGBB, unused entries black).
  const std::array<uint32_t, 256>& Table() const { return table_; }

 private:
  std::array<uint32_t, 256> table_{};
};

}  // namespace tivra::movie
