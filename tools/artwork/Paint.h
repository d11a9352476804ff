#pragma once
// Drawing helpers shared by the pictures: the program's palette, gradients,
// boxes, arrows, ticks and crosses. Coordinates are in pixels of the picture
// being drawn (icons: of their 32x32 design, scaled for 16x16).
#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>

namespace artwork {

// The palette: white fields, grey outlines and gradients, a steel blue
// accent, dark push-button faces.
namespace colour {
inline const QColor kOutline(0x9E, 0x9E, 0x9E);
inline const QColor kDarkOutline(0x5E, 0x5E, 0x5E);
inline const QColor kLightLine(0xCF, 0xCF, 0xCF);
inline const QColor kField(0xFB, 0xFB, 0xFB);
inline const QColor kFieldShade(0xE6, 0xE6, 0xE6);
inline const QColor kAccent(0x71, 0x92, 0xBE);
inline const QColor kAccentDark(0x3E, 0x5F, 0x8C);
inline const QColor kAccentLight(0xDC, 0xE6, 0xF2);
inline const QColor kFaceTop(0x72, 0x72, 0x72);
inline const QColor kFaceBottom(0x25, 0x25, 0x25);
inline const QColor kGlyph(0x3A, 0x3A, 0x3A);
inline const QColor kTick(0x2F, 0x8A, 0x3C);
inline const QColor kRed(0xC8, 0x32, 0x2D);
inline const QColor kAmber(0xE8, 0xA3, 0x1C);
inline const QColor kGreen(0x3C, 0xA0, 0x4A);
}  // namespace colour

enum class Direction { Up, Down, Left, Right };

// Fills `rect` with a top-to-bottom gradient.
void verticalGradient(QPainter& painter, const QRectF& rect, const QColor& top, const QColor& bottom);
// Fills `rect` with a left-to-right gradient.
void horizontalGradient(QPainter& painter, const QRectF& rect, const QColor& left, const QColor& right);
// A rounded box with a gradient face and an outline drawn inside `rect`.
void roundedBox(QPainter& painter, const QRectF& rect, qreal radius, const QColor& outline, const QColor& top,
                const QColor& bottom);
// A filled triangle pointing `direction`, `size` pixels across its base.
void arrow(QPainter& painter, const QPointF& centre, Direction direction, qreal size, const QColor& colour);
// A tick mark inside `box`, stroked `width` wide with round joins.
void tick(QPainter& painter, const QRectF& box, qreal width, const QColor& colour);
// A diagonal cross inside `box`.
void cross(QPainter& painter, const QRectF& box, qreal width, const QColor& colour);
// `path` stroked `width` wide with round caps and joins.
void strokePath(QPainter& painter, const QPainterPath& path, qreal width, const QColor& colour);
// Fills `path` with a solid colour.
void fillPath(QPainter& painter, const QPainterPath& path, const QColor& colour);
// An arc of the circle around `centre` from `start` degrees (counter-
// clockwise from three o'clock) over `sweep` degrees, with an arrowhead at
// its end: the program's emblem of a turning backup.
void arcArrow(QPainter& painter, const QPointF& centre, qreal radius, int start, int sweep, qreal width,
              const QColor& colour);
// A pixel-exact one-pixel frame just inside `rect` (integer coordinates),
// without its four corner pixels, so a small box reads as rounded.
void pixelFrame(QPainter& painter, const QRect& rect, const QColor& colour);

}  // namespace artwork
