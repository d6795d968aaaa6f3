#include "ui/about_text.h"

#include <cstddef>

namespace tivra {
namespace {

// The classic 16-colour palette, packed 0xRRGGBB.
constexpr uint32_t kPalette16[16] = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};

// Neighbourhood code (left, centre, right as bits 2, 1, 0) to a palette entry;
// code 0 never shows because it stays dead.
constexpr int kCodeColour[8] = {0, 9, 11, 10, 14, 12, 13, 15};

}  // namespace

std::vector<uint32_t> AboutPicture(int side, int cell) {
  if (side < 1) return {};
  if (cell < 1) cell = 1;
  const int cells = side / cell > 0 ? side / cell : 1;
  std::vector<uint32_t> image(static_cast<size_t>(side) * side, 0xFF000000u);
  std::vector<int> row(cells, 0), next(cells, 0);
  row[cells / 2] = 1;
  for (int y = 0; y * cell < side; ++y) {
    for (int x = 0; x < cells; ++x) {
      const int l = row[(x + cells - 1) % cells], c = row[x], r = row[(x + 1) % cells];
      const int code = l << 2 | c << 1 | r;
      if (c != 0) {
        const uint32_t colour = 0xFF000000u | kPalette16[kCodeColour[code]];
        for (int dy = 0; dy < cell && y * cell + dy < side; ++dy) {
          for (int dx = 0; dx < cell && x * cell + dx < side; ++dx) {
            image[static_cast<size_t>(y * cell + dy) * side + x * cell + dx] = colour;
          }
        }
      }
      next[x] = (30 >> code) & 1;
    }
    row.swap(next);
  }
  return image;
}

}  // namespace tivra
