#pragma once
// The captions over the tiles: for each shown CA its type, radius/states,
// lambda (digital) or its key parameter (analog), entropy and score, small
// white text on a dark box so it reads over any colours. They are painted
// on the window only, over the raster, never into it: the off-screen
// picture stays as the CAs drew it.

#include <QImage>
#include <string>
#include <vector>

#include "ui/caption_lines.h"

class QPainter;

namespace tivra {

class CA;
class CAlist;

// Paints the captions of every shown CA at the top-left of its tile.
void DrawCaptions(QPainter& painter, const CAlist& population);

// `picture` with the captions painted over it (a copy).
QImage WithCaptions(const QImage& picture, const CAlist& population);

}  // namespace tivra
