#pragma once
// A status bar label that never overlaps its neighbours: it asks for room
// for the widest text it is meant to show, yields down to a few pixels when
// the window is narrow, and then shows its text elided, the whole text in
// its tooltip.

#include <QLabel>
#include <QString>

namespace tivra {

class StatusLabel : public QLabel {
  Q_OBJECT

 public:
  // `widest`: the longest text the label will show, so the bar keeps its
  // places while the figures change.
  StatusLabel(const QString& name, const QString& widest, QWidget* parent);

  // The whole text; an empty text hides the label, giving its room to the others.
  void SetFullText(const QString& text);
  const QString& FullText() const { return full_; }
  // True when the text shown is cut to fit.
  bool Elided() const { return elided_; }
  void SetWidest(const QString& widest);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void Fit();

  QString full_;
  QString widest_;
  bool elided_ = false;
};

}  // namespace tivra
