#pragma once
// The mouse cursors of the three tools. Pick and Zoom uses the standard
// arrow; the two copy tools have cursors of their own, drawn here as 32 x 32
// black-on-white images with the hot spot at (15, 15), the centre of what
// they point at:
//  - 161, Copy Mutations Of Pick To All: a dense tangled blob (many mutated
//    copies grown from one);
//  - 162, copy-onto: a face with an arrow pointing into a box (put this one
//    into that tile).

#include <QCursor>
#include <QImage>

namespace tivra {

inline constexpr int kCursorSize = 32;
inline constexpr int kCursorHotSpot = 15;

// The drawn image of cursor 161 or 162 (ARGB, transparent background); a
// null image for any other id.
QImage CursorImage(int id);

// The cursor shown over the client area in cursor mode `mode`.
QCursor CursorForMode(int mode);

}  // namespace tivra
