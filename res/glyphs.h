#pragma once

#include <QByteArray>
#include <QRectF>

class QPainter;

// The small pictures the buttons, the banner and the icon are made of. Each function paints
// one glyph inside `box` (square, any size; the shapes are designed on a 32 px grid and scale
// with it) on a painter that the caller owns and has set up with antialiasing. The functions
// keep the painter's state as they found it. Used only by the build-time image tool, on its
// one thread.
namespace art {

// A thick arrow pointing right (`right` true) or left, for Next and Back.
void paintArrowGlyph(QPainter& painter, const QRectF& box, bool right);

// Two meshing gear wheels, for Convert.
void paintGearsGlyph(QPainter& painter, const QRectF& box);

// A round blue badge with a white question mark, for Help.
void paintQuestionGlyph(QPainter& painter, const QRectF& box);

// A red diagonal cross, for Exit.
void paintCrossGlyph(QPainter& painter, const QRectF& box);

// A red square with rounded corners, for Stop.
void paintStopGlyph(QPainter& painter, const QRectF& box);

// The program's mark: a blue rounded tile holding a white "Q" ring whose tail points out of
// the bottom right corner, with a 2 x 2 grid of cells inside the ring. Below 32 px the grid
// is left out, because it would blur into the ring.
void paintLogoMark(QPainter& painter, const QRectF& box);

// The same mark, detailed, as an SVG document `side` px square, for the scalable icon.
QByteArray logoMarkSvg(int side);

}  // namespace art
