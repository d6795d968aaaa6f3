#pragma once
// Where a panel first appears when the user has not placed it yet: beside
// the main window (right of it, else left of it), below any open panel that
// is there already, so that it covers neither the picture nor another panel.
// Once the user has moved a panel, its saved place wins.

#include <QPoint>
#include <QRect>
#include <QSize>
#include <vector>

namespace tivra {

// `main`: the main window's frame; `others`: the open panels' frames;
// `screen`: the available screen area.
QPoint BesideMainWindow(const QRect& main, QSize panel, const std::vector<QRect>& others,
                        const QRect& screen);

}  // namespace tivra
