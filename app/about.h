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

class QLabel;

namespace tivra {

inline constexpr char kAboutCaption[] = "About TIVRA!";
inline constexpr char kAboutTitleLine[] = "TIVRA!  Cellular Automata for Power Grid Simulation";
inline constexpr char kVersionLine[] = "Version 1.0, released December 2026";
inline constexpr char kCreditLine[] = "Made by the TIVRA developers.";

// A side x side picture of elementary rule 30 grown from one cell, in cells
// of `cell` pixels, each live cell coloured by its neighbourhood from the
// 16-colour palette, on black.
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
