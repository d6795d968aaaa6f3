#include "app/panel_placement.h"

#include <algorithm>

namespace tivra {

namespace {

constexpr int kGap = 8;

// The first place at `x`, from the main window's top down, that overlaps no
// other panel; none when the panel would leave the screen's bottom.
bool FreeSpotInColumn(int x, const QRect& main, QSize panel, const std::vector<QRect>& others,
                      const QRect& screen, QPoint& spot) {
  if (x < screen.left() || x + panel.width() - 1 > screen.right()) return false;
  int y = std::max(main.top(), screen.top());
  for (bool moved = true; moved;) {
    moved = false;
    const QRect candidate(QPoint(x, y), panel);
    for (const QRect& other : others) {
      if (candidate.intersects(other)) {
        y = other.bottom() + 1 + kGap;
        moved = true;
      }
    }
  }
  if (y + panel.height() - 1 > screen.bottom() && y != std::max(main.top(), screen.top())) {
    return false;
  }
  spot = QPoint(x, y);
  return true;
}

}  // namespace

QPoint BesideMainWindow(const QRect& main, QSize panel, const std::vector<QRect>& others,
                        const QRect& screen) {
  QPoint spot;
  if (FreeSpotInColumn(main.right() + 1 + kGap, main, panel, others, screen, spot)) return spot;
  if (FreeSpotInColumn(main.left() - kGap - panel.width(), main, panel, others, screen, spot)) {
    return spot;
  }
  // No room on either side: at the screen's right edge, below the others there.
  const int x = std::max(screen.left(), screen.right() - panel.width() + 1);
  if (FreeSpotInColumn(x, main, panel, others, screen, spot)) return spot;
  return QPoint(x, std::max(main.top(), screen.top()));
}

}  // namespace tivra
