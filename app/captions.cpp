#include "app/captions.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

#include "engine/ca.h"
#include "engine/calist.h"
#include "engine/number_text.h"
#include "engine/parameters.h"

namespace tivra {

std::vector<std::string> CaptionLines(const CA& ca) {
  const int type = ca.Gettype();
  std::vector<std::string> lines;
  const int index = type - kStandard;
  lines.emplace_back(index >= 0 && index < 10 ? kTypeLabels[index] : "?");
  if (IsDigital(type)) {
    std::string size = std::to_string(ca.Getradius());
    size.append("/").append(std::to_string(ca.Getstates()));
    lines.push_back(std::string("radius/states ").append(size));
    lines.push_back("lambda " + FixedText(ca.Getlambda(), 3));
  } else {
    const Parameter* key = FindParameter(type == kDrivenHeat ? "heat_inc" : "time_step");
    lines.push_back(std::string(key->key) + " " + FixedText(key->get(ca), 3));
  }
  lines.push_back("entropy " + FixedText(ca.Getentropy(), 3));
  lines.push_back("score " + FixedText(ca.Getscore(), 3));
  return lines;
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
