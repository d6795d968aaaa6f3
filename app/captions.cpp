#include "app/captions.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

#include "engine/ca.h"
#include "engine/calist.h"

namespace tivra {

void DrawCaptions(QPainter& painter, const CAlist& population) {
  painter.save();
  QFont font = painter.font();
  font.setPixelSize(10);
  painter.setFont(font);
  const QFontMetrics metrics(font);
  const int line = metrics.height();
  for (int i = 0; i < population.Count(); ++i) {
    const CA& ca = *population.GetCA(i);
    const QRect tile(QPoint(ca.Getminx(), ca.Getminy()), QPoint(ca.Getmaxx(), ca.Getmaxy()));
    if (tile.width() < 8 || tile.height() < line) continue;
    const std::vector<std::string> lines = CaptionLines(ca);
    int width = 0;
    for (const std::string& text : lines)
      width = std::max(width, metrics.horizontalAdvance(QString::fromStdString(text)));
    // Only the lines the tile has room for.
    const int shown = std::min(static_cast<int>(lines.size()), (tile.height() - 4) / line);
    if (shown <= 0) continue;
    const QRect box(tile.left() + 2, tile.top() + 2, std::min(width + 6, tile.width() - 4),
                    shown * line + 2);
    painter.setClipRect(tile);
    painter.fillRect(box, QColor(0, 0, 0, 170));
    painter.setPen(Qt::white);
    for (int k = 0; k < shown; ++k)
      painter.drawText(box.left() + 3, box.top() + 1 + k * line + metrics.ascent(),
                       QString::fromStdString(lines[k]));
  }
  painter.restore();
}

QImage WithCaptions(const QImage& picture, const CAlist& population) {
  QImage out = picture.copy();
  if (out.isNull()) return out;
  QPainter painter(&out);
  DrawCaptions(painter, population);
  return out;
}

}  // namespace tivra
