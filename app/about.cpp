#include "app/about.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <vector>

#include "app/qt_host.h"

namespace tivra {

namespace {

// The classic 16-colour palette, packed 0xRRGGBB.
constexpr QRgb kPalette16[16] = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};

// Neighbourhood code (left, centre, right as bits 2, 1, 0) to a palette entry;
// code 0 never shows because it stays dead.
constexpr int kCodeColour[8] = {0, 9, 11, 10, 14, 12, 13, 15};

}  // namespace

QImage CAPicture(int side, int cell) {
  if (cell < 1) cell = 1;
  const int cells = side / cell > 0 ? side / cell : 1;
  QImage image(side, side, QImage::Format_RGB32);
  image.fill(Qt::black);
  std::vector<int> row(cells, 0), next(cells, 0);
  row[cells / 2] = 1;
  for (int y = 0; y * cell < side; ++y) {
    for (int x = 0; x < cells; ++x) {
      const int l = row[(x + cells - 1) % cells], c = row[x], r = row[(x + 1) % cells];
      const int code = l << 2 | c << 1 | r;
      if (c != 0) {
        const QRgb colour = 0xFF000000u | kPalette16[kCodeColour[code]];
        for (int dy = 0; dy < cell && y * cell + dy < side; ++dy) {
          for (int dx = 0; dx < cell && x * cell + dx < side; ++dx) {
            image.setPixel(x * cell + dx, y * cell + dy, colour);
          }
        }
      }
      next[x] = (30 >> code) & 1;
    }
    row.swap(next);
  }
  return image;
}

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(kAboutCaption);
  setModal(true);

  picture_ = new QLabel(this);
  picture_->setObjectName("200");
  picture_->setPixmap(QPixmap::fromImage(CAPicture(90, 2)));
  picture_->setFixedSize(90, 90);
  picture_->setFrameShape(QFrame::NoFrame);

  auto* ok = new QPushButton(tr("OK"), this);
  ok->setObjectName("1");
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);

  auto* left = new QVBoxLayout;
  left->addWidget(picture_, 0, Qt::AlignHCenter);
  left->addStretch(1);
  left->addWidget(ok, 0, Qt::AlignHCenter);

  auto* frame = new QFrame(this);
  frame->setFrameShape(QFrame::StyledPanel);
  frame->setFrameShadow(QFrame::Sunken);
  auto* title = new QLabel(kAboutTitleLine, frame);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  auto* version = new QLabel(kVersionLine, frame);
  auto* about = new QLabel(
      tr("A laboratory for one-dimensional cellular automata: digital rule tables tuned by "
         "lambda, reversible rules and analog wave, heat and oscillator chains, with a "
         "genetic search over the rules."),
      frame);
  about->setWordWrap(true);
  auto* credit = new QLabel(kCreditLine, frame);
  for (QLabel* l : {title, version, about, credit}) l->setTextFormat(Qt::PlainText);
  auto* right = new QVBoxLayout(frame);
  right->addWidget(title);
  right->addWidget(version);
  right->addSpacing(8);
  right->addWidget(about);
  right->addStretch(1);
  right->addWidget(credit);

  auto* layout = new QHBoxLayout(this);
  layout->addLayout(left);
  layout->addWidget(frame, 1);
  setMinimumWidth(480);
}

void ShowAbout(QWidget* parent) {
  ModalScope modal;
  AboutDialog dialog(parent);
  dialog.exec();
}

}  // namespace tivra
