// The drawn pieces of the application: the two cursors, the About box and
// its picture, and the help document.

#include <gtest/gtest.h>

#include <QLabel>
#include <QTextBrowser>
#include <set>

#include "app/about.h"
#include "app/cursors.h"
#include "app/help.h"

namespace tivra {
namespace {

// Judges the drawn widgets by their pixels and by live Qt objects instead of against stored
// reference pictures. Opaque counts the pixels with any alpha, so a cursor that is blank or nearly
// blank fails its test. The About tests read the dialog's labels and the colours of its picture,
// and the help test searches the text the browser shows. The tests share no state: each builds the
// objects it looks at.
int Opaque(const QImage& image) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) n += qAlpha(image.pixel(x, y)) != 0;
  }
  return n;
}

TEST(Cursors, TwoDrawnCursorsWithTheHotSpotAtTheCentre) {
  const QImage blob = CursorImage(161);
  const QImage face = CursorImage(162);
  ASSERT_EQ(blob.size(), QSize(32, 32));
  ASSERT_EQ(face.size(), QSize(32, 32));
  EXPECT_GT(Opaque(blob), 60);
  EXPECT_GT(Opaque(face), 60);
  EXPECT_NE(blob, face);
  // Mode 160 has no drawn image: the picture is null, and CursorForMode falls back to the arrow,
  // as checked at the end.
  EXPECT_TRUE(CursorImage(160).isNull());
  for (int mode : {161, 162}) {
    const QCursor cursor = CursorForMode(mode);
    EXPECT_EQ(cursor.shape(), Qt::BitmapCursor);
    EXPECT_EQ(cursor.hotSpot(), QPoint(15, 15));
  }
  EXPECT_EQ(CursorForMode(160).shape(), Qt::ArrowCursor);
}

TEST(About, ShowsTitleVersionCreditAndADrawnPicture) {
  AboutDialog dialog;
  EXPECT_EQ(dialog.windowTitle(), "About TIVRA!");
  QStringList texts;
  for (const QLabel* label : dialog.findChildren<QLabel*>()) texts << label->text();
  EXPECT_TRUE(texts.contains("TIVRA!  Cellular Automata for Power Grid Simulation"));
  EXPECT_TRUE(texts.contains(kVersionLine));
  EXPECT_TRUE(texts.contains("Made by the TIVRA developers."));

  const QImage picture = dialog.Picture()->pixmap().toImage();
  ASSERT_EQ(picture.size(), QSize(90, 90));
  // The set holds one entry per distinct colour, so a flat fill fails the lower bound of 4.
  std::set<QRgb> colours;
  for (int y = 0; y < 90; ++y) {
    for (int x = 0; x < 90; ++x) colours.insert(picture.pixel(x, y));
  }
  EXPECT_GE(colours.size(), 4u);
  EXPECT_LE(colours.size(), 16u);
}

TEST(About, PictureGrowsFromOneCell) {
  const QImage picture = CAPicture(90, 2);
  int lit = 0;
  // The mask drops the alpha byte, which is set even in an opaque black pixel, so only red, green
  // and blue decide.
  for (int x = 0; x < 90; ++x) lit += (picture.pixel(x, 0) & 0xFFFFFF) != 0;
  EXPECT_EQ(lit, 2);  // one cell two pixels wide
  EXPECT_NE(picture.pixel(45, 1) & 0xFFFFFF, 0u);
  EXPECT_EQ(picture.pixel(0, 0) & 0xFFFFFF, 0u);
}

TEST(Help, OpensTheProgramsOwnDocumentAtItsIndex) {
  HelpWindow help;
  help.ShowIndex();
  EXPECT_TRUE(help.isVisible());
  EXPECT_EQ(help.Browser()->source(), HelpIndexUrl());
  const QString text = help.Browser()->toPlainText();
  for (const char* topic : {"Menus", "Mouse tools", "Panels", "CA types", "Breeding",
                            "File formats", "Pick and Zoom", "Lambda", "Fermi-Pasta-Ulam"}) {
    EXPECT_TRUE(text.contains(topic, Qt::CaseInsensitive)) << topic;
  }
}

}  // namespace
}  // namespace tivra
