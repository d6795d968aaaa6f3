#include "app/cursors.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <cmath>
#include <functional>

#include "ui/mouse_tools.h"

namespace tivra {

namespace {

// A closed curve that winds many times around the hot spot, so it reads as
// one tangled lump rather than as a ring.
QPainterPath BlobPath() {
  QPainterPath path;
  const double cx = kCursorHotSpot + 0.5, cy = kCursorHotSpot + 0.5;
  const int steps = 720;
  for (int i = 0; i <= steps; ++i) {
    const double t = 2.0 * M_PI * i / steps;
    const double r = 5.0 + 4.5 * std::sin(7.0 * t) * std::cos(3.0 * t) + 2.0 * std::sin(11.0 * t);
    const double x = cx + r * std::cos(5.0 * t) + 2.0 * std::cos(2.0 * t);
    const double y = cy + r * std::sin(5.0 * t) + 2.0 * std::sin(3.0 * t);
    if (i == 0) {
      path.moveTo(x, y);
    } else {
      path.lineTo(x, y);
    }
  }
  return path;
}

void DrawBlob(QPainter& p) {
  const QPainterPath blob = BlobPath();
  p.setPen(QPen(Qt::white, 3.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(blob);
  p.setPen(QPen(Qt::black, 1.0));
  p.drawPath(blob);
}

// The face sits at the top left, the box (the target tile) around the hot
// spot, and the arrow runs from the face into the box.
void DrawFaceArrowBox(QPainter& p) {
  auto outline = [&p](const std::function<void()>& draw) {
    p.setPen(QPen(Qt::white, 3.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    draw();
    p.setPen(QPen(Qt::black, 1.0));
    draw();
  };
  const QRectF face(1.5, 1.5, 10, 10);
  const QRectF box(11.5, 11.5, 8, 8);
  outline([&] {
    p.drawEllipse(face);
    p.drawRect(box);
    p.drawLine(QPointF(9.5, 9.5), QPointF(15.5, 15.5));
    p.drawLine(QPointF(15.5, 15.5), QPointF(15.5, 12.0));
    p.drawLine(QPointF(15.5, 15.5), QPointF(12.0, 15.5));
  });
  p.setPen(QPen(Qt::black, 1.0));
  p.drawPoint(QPointF(4.5, 5.5));
  p.drawPoint(QPointF(8.5, 5.5));
  p.drawArc(QRectF(4.0, 5.5, 5, 4), 200 * 16, 140 * 16);
}

}  // namespace

QImage CursorImage(int id) {
  if (id != kCopyMutate && id != kCopyOnto) return {};
  QImage image(kCursorSize, kCursorSize, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, false);
  if (id == kCopyMutate) {
    DrawBlob(p);
  } else {
    DrawFaceArrowBox(p);
  }
  p.end();
  return image;
}

QCursor CursorForMode(int mode) {
  if (mode == kCopyMutate || mode == kCopyOnto) {
    return QCursor(QPixmap::fromImage(CursorImage(mode)), kCursorHotSpot, kCursorHotSpot);
  }
  return QCursor(Qt::ArrowCursor);
}

}  // namespace tivra
