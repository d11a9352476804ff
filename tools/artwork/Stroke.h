#pragma once
// Geometry the pictures need from trigonometry, done without the C
// library's: its sine, cosine and arc tangent may differ in the last bit
// between processors (FMA variants), and Qt's stroker and arcs call them, so
// one edge pixel could come out a unit apart on another machine. Here every
// value comes from additions, multiplications, divisions and square roots,
// which IEEE arithmetic rounds the same way everywhere.
#include <QPainterPath>
#include <QPointF>

namespace artwork {

// The unit vector at `degrees`, counter-clockwise from three o'clock with y
// pointing up (so on screen y is its negation).
QPointF unitVector(int degrees);

// Appends the arc of the ellipse inside `box` from `start` degrees over
// `sweep` degrees as a polyline, one point a degree, starting a subpath at
// the arc's start when `move` is true and joining it with a line otherwise.
void addArc(QPainterPath& path, const QRectF& box, int start, int sweep, bool move);

// The shape `path` covers when stroked `width` wide with `cap` and `join`,
// to be filled with the winding rule. Curves are followed as short lines;
// round caps and joins take their points from a 60-point circle.
QPainterPath strokeOutline(const QPainterPath& path, qreal width, Qt::PenCapStyle cap, Qt::PenJoinStyle join);

}  // namespace artwork
