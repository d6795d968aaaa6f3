#include "app/help.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

// Resources of a static library are registered by hand.
static void InitHelpResources() { Q_INIT_RESOURCE(help); }

namespace tivra {

QUrl HelpIndexUrl() { return QUrl("qrc:/help/index.html"); }

HelpWindow::HelpWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  InitHelpResources();
  setWindowTitle(tr("TIVRA Help"));
  browser_ = new QTextBrowser(this);
  browser_->setOpenExternalLinks(true);

  auto* index = new QPushButton(tr("&Contents"), this);
  auto* back = new QPushButton(tr("&Back"), this);
  auto* forward = new QPushButton(tr("&Forward"), this);
  auto* close = new QPushButton(tr("Close"), this);
  back->setEnabled(false);
  forward->setEnabled(false);
  connect(index, &QPushButton::clicked, this, &HelpWindow::ShowIndex);
  connect(back, &QPushButton::clicked, browser_, &QTextBrowser::backward);
  connect(forward, &QPushButton::clicked, browser_, &QTextBrowser::forward);
  connect(browser_, &QTextBrowser::backwardAvailable, back, &QPushButton::setEnabled);
  connect(browser_, &QTextBrowser::forwardAvailable, forward, &QPushButton::setEnabled);
  connect(close, &QPushButton::clicked, this, &QWidget::close);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(index);
  buttons->addWidget(back);
  buttons->addWidget(forward);
  buttons->addStretch(1);
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(buttons);
  layout->addWidget(browser_, 1);
  resize(640, 720);
}

void HelpWindow::ShowIndex() {
  browser_->setSource(HelpIndexUrl());
  browser_->home();
  show();
  raise();
  activateWindow();
}

}  // namespace tivra
