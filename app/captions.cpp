#include "app/captions.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

#include "engine/ca.h"
#include "engine/calist.h"

namespace tivra {

std::vector<QString> FittedCaptionLines(const CA& ca, const QFontMetrics& metrics, int room) {
  const std::vector<std::string> whole = CaptionLines(ca);
  const std::vector<std::string> brief = BriefCaptionLines(ca);
  std::vector<QString> out;
  for (size_t k = 0; k < whole.size(); ++k) {
    QString text = QString::fromStdString(whole[k]);
    if (metrics.horizontalAdvance(text) > room && k < brief.size())
      text = QString::fromStdString(brief[k]);
    if (metrics.horizontalAdvance(text) > room)
      text = metrics.elidedText(text, Qt::ElideRight, std::max(room, 0));
    out.push_back(text);
  }
  return out;
}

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
    // The box's margins and the text's: what is left holds the text.
    const std::vector<QString> lines = FittedCaptionLines(ca, metrics, tile.width() - 10);
    int width = 0;
    for (const QString& text : lines) width = std::max(width, metrics.horizontalAdvance(text));
    // Only the lines the tile has room for.
    const int shown = std::min(static_cast<int>(lines.size()), (tile.height() - 4) / line);
    if (shown <= 0) continue;
    const QRect box(tile.left() + 2, tile.top() + 2, std::min(width + 6, tile.width() - 4),
                    shown * line + 2);
    painter.setClipRect(tile);
    painter.fillRect(box, QColor(0, 0, 0, 170));
    painter.setPen(Qt::white);
    for (int k = 0; k < shown; ++k)
      painter.drawText(box.left() + 3, box.top() + 1 + k * line + metrics.ascent(), lines[k]);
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
