#pragma once
// The help window (command 80, F1): the program's own help document, kept in
// its resources (qrc:/help/index.html), opened at its index. One window per
// main window; asking for help again raises it and returns to the index.

#include <QUrl>
#include <QWidget>

class QTextBrowser;

namespace tivra {

// The index of the help document.
QUrl HelpIndexUrl();

class HelpWindow : public QWidget {
 public:
  explicit HelpWindow(QWidget* parent = nullptr);
  // Show the index and bring the window to the front.
  void ShowIndex();
  QTextBrowser* Browser() const { return browser_; }

 private:
  QTextBrowser* browser_ = nullptr;
};

}  // namespace tivra
