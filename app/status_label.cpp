#include "app/status_label.h"

#include <QEvent>
#include <QFontMetrics>
#include <algorithm>

namespace tivra {

namespace {
// Room left of and right of the text inside the label.
constexpr int kPad = 4;
}  // namespace

StatusLabel::StatusLabel(const QString& name, const QString& widest, QWidget* parent)
    : QLabel(parent), widest_(widest) {
  setObjectName(name);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  setTextFormat(Qt::PlainText);
  setContentsMargins(kPad, 0, kPad, 0);
  hide();
}

void StatusLabel::SetWidest(const QString& widest) {
  widest_ = widest;
  updateGeometry();
}

void StatusLabel::SetFullText(const QString& text) {
  const bool grows =
      fontMetrics().horizontalAdvance(text) > fontMetrics().horizontalAdvance(widest_) ||
      fontMetrics().horizontalAdvance(full_) > fontMetrics().horizontalAdvance(widest_);
  full_ = text;
  setVisible(!full_.isEmpty());
  if (grows) updateGeometry();
  Fit();
}

QSize StatusLabel::sizeHint() const {
  const QFontMetrics metrics = fontMetrics();
  const int text = std::max(metrics.horizontalAdvance(widest_), metrics.horizontalAdvance(full_));
  return {text + 2 * kPad + 2, QLabel::sizeHint().height()};
}

QSize StatusLabel::minimumSizeHint() const {
  return {fontMetrics().horizontalAdvance(QStringLiteral("\u2026")) + 2 * kPad,
          QLabel::minimumSizeHint().height()};
}

void StatusLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  Fit();
}

void StatusLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    updateGeometry();
    Fit();
  }
}

void StatusLabel::Fit() {
  const int room = std::max(0, contentsRect().width());
  const QString shown = fontMetrics().elidedText(full_, Qt::ElideRight, room);
  elided_ = shown != full_;
  if (text() != shown) setText(shown);
  setToolTip(elided_ ? full_ : QString());
}

}  // namespace tivra
