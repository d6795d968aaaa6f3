// tivra: the laboratory's window. Options are read before the window system
// is touched, so --help and --version work without a display.

#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/main_window.h"

int main(int argc, char** argv) {
  std::vector<std::string> early(argv + 1, argv + argc);
  for (const std::string& arg : early) {
    if (arg == "--") break;
    if (arg == "--help" || arg == "-h") {
      std::fputs(tivra::UsageText().c_str(), stdout);
      return 0;
    }
    if (arg == "--version") {
      std::fputs(tivra::VersionText().c_str(), stdout);
      return 0;
    }
  }

  QApplication app(argc, argv);
  QApplication::setApplicationName("tivra");
  QApplication::setApplicationVersion("1.0");
  QApplication::setDesktopFileName("tivra");

  std::vector<std::string> args;
  const QStringList qt_args = QApplication::arguments();
  for (qsizetype i = 1; i < qt_args.size(); ++i) args.push_back(qt_args[i].toStdString());
  const tivra::CommandLine line = tivra::ParseCommandLine(args);
  if (line.action == tivra::CommandLine::Action::Error) {
    std::fprintf(stderr, "tivra: %s\nTry 'tivra --help'.\n", line.error.c_str());
    return 2;
  }

  tivra::MainWindowOptions options;
  options.seed = line.seed;
  options.rng = line.rng;
  tivra::MainWindow window(options);
  if (!window.Ok()) return 1;
  window.show();
  if (!line.file.empty()) {
    const QString file = QString::fromStdString(line.file);
    QTimer::singleShot(0, &window, [&window, file] { window.OpenFile(file); });
  }
  return QApplication::exec();
}
