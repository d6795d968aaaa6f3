#pragma once
// The About box (command 81): modal, caption "About TIVRA!", a 90 x 90
// picture that the program draws itself (a small cellular automaton grown
// from one cell), the title line, the version line and the credits, and an
// OK button; OK, Escape and the close box end it.
//
// CAPicture also gives the program its window icon, so the picture and the
// icon are the same automaton.

#include <QDialog>
#include <QImage>

#include "ui/about_text.h"

class QLabel;

namespace tivra {

// AboutPicture as an image.
QImage CAPicture(int side, int cell);

class AboutDialog : public QDialog {
 public:
  explicit AboutDialog(QWidget* parent = nullptr);
  QLabel* Picture() const { return picture_; }

 private:
  QLabel* picture_ = nullptr;
};

// Runs the About box modally; the simulation does not tick meanwhile.
void ShowAbout(QWidget* parent);

}  // namespace tivra
