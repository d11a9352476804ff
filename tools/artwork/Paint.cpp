/*
 * Painting helpers shared by the artwork. Each helper sets the pen and brush it needs between save
 * and restore, so calls can follow one another in any order. The gradient fills and roundedBox
 * paint rectangles, arrow and arcArrow build small polygons around a point, and tick and cross
 * stroke paths fitted to a box. pixelFrame fills integer rectangles so that it lands on whole
 * pixels.
 */
#include "Paint.h"

#include <QLinearGradient>
#include <QPolygonF>

#include "Stroke.h"

namespace artwork {

void verticalGradient(QPainter& painter, const QRectF& rect, const QColor& top, const QColor& bottom) {
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    painter.fillRect(rect, gradient);
}

void horizontalGradient(QPainter& painter, const QRectF& rect, const QColor& left, const QColor& right) {
    QLinearGradient gradient(rect.topLeft(), rect.topRight());
    gradient.setColorAt(0, left);
    gradient.setColorAt(1, right);
    painter.fillRect(rect, gradient);
}

void roundedBox(QPainter& painter, const QRectF& rect, qreal radius, const QColor& outline, const QColor& top,
                const QColor& bottom) {
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    painter.save();
    painter.setPen(QPen(outline, 1));
    painter.setBrush(gradient);
    // Shrinking by half a pixel keeps the 1-wide pen inside rect and on pixel centres.
    painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.restore();
}

void arrow(QPainter& painter, const QPointF& centre, Direction direction, qreal size, const QColor& colour) {
    // The base is size wide and the triangle size / 2 deep, centred on centre. For example, size 8
    // pointing Up gives (-4, 2), (4, 2) and the apex (0, -2).
    const qreal half = size / 2;
    const qreal depth = size / 2;
    QPolygonF triangle;
    switch (direction) {
        case Direction::Up:
            triangle << QPointF(-half, depth / 2) << QPointF(half, depth / 2) << QPointF(0, -depth / 2);
            break;
        case Direction::Down:
            triangle << QPointF(-half, -depth / 2) << QPointF(half, -depth / 2) << QPointF(0, depth / 2);
            break;
        case Direction::Left:
            triangle << QPointF(depth / 2, -half) << QPointF(depth / 2, half) << QPointF(-depth / 2, 0);
            break;
        case Direction::Right:
            triangle << QPointF(-depth / 2, -half) << QPointF(-depth / 2, half) << QPointF(depth / 2, 0);
            break;
    }
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawPolygon(triangle.translated(centre));
    painter.restore();
}

void strokePath(QPainter& painter, const QPainterPath& path, qreal width, const QColor& colour) {
    painter.save();
    painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.restore();
}

void tick(QPainter& painter, const QRectF& box, qreal width, const QColor& colour) {
    // Starts 55% down the left edge, dips to the bottom 38% of the way across, and ends at the
    // top-right corner.
    QPainterPath path(QPointF(box.left(), box.top() + box.height() * 0.55));
    path.lineTo(box.left() + box.width() * 0.38, box.bottom());
    path.lineTo(box.right(), box.top());
    strokePath(painter, path, width, colour);
}

void cross(QPainter& painter, const QRectF& box, qreal width, const QColor& colour) {
    QPainterPath path(box.topLeft());
    path.lineTo(box.bottomRight());
    // moveTo makes the second diagonal its own subpath, so the two strokes meet without a join.
    path.moveTo(box.topRight());
    path.lineTo(box.bottomLeft());
    strokePath(painter, path, width, colour);
}

void fillPath(QPainter& painter, const QPainterPath& path, const QColor& colour) {
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawPath(path);
    painter.restore();
}

void arcArrow(QPainter& painter, const QPointF& centre, qreal radius, int start, int sweep, qreal width,
              const QColor& colour) {
    const QRectF circle(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    QPainterPath arc;
    addArc(arc, circle, start, sweep, true);
    painter.save();
    // Flat caps stop the arc from poking out past the base of the arrowhead.
    painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::FlatCap));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(arc);
    painter.restore();
    // On screen y grows downwards, so a counter-clockwise turn at angle a
    // heads along (-sin a, -cos a).
    const QPointF end = unitVector(start + sweep);
    // A negative sweep runs clockwise, so turn reverses the heading to match.
    const qreal turn = sweep < 0 ? -1 : 1;
    // The arc ends where the last segment added by addArc ends, and the head is placed there.
    const QPointF tip = arc.currentPosition();
    const QPointF along(-end.y() * turn, -end.x() * turn);
    // across is along turned a quarter, so the head's base lies across the arc.
    const QPointF across(along.y(), -along.x());
    QPolygonF head;
    // The base is 2.8 stroke widths wide and the point 1.6 widths ahead of the tip. With width 3.2
    // that is about 9 across and 5 ahead.
    head << tip + across * 1.4 * width << tip - across * 1.4 * width << tip + along * 1.6 * width;
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawPolygon(head);
    painter.restore();
}

void pixelFrame(QPainter& painter, const QRect& rect, const QColor& colour) {
    const int left = rect.left(), top = rect.top(), right = rect.right(), bottom = rect.bottom();
    // QRect built from two points includes both corners. Each side stops one pixel short of the
    // corners, so for left 0 and right 9 the top row covers x 1 to 8.
    painter.fillRect(QRect(QPoint(left + 1, top), QPoint(right - 1, top)), colour);
    painter.fillRect(QRect(QPoint(left + 1, bottom), QPoint(right - 1, bottom)), colour);
    painter.fillRect(QRect(QPoint(left, top + 1), QPoint(left, bottom - 1)), colour);
    painter.fillRect(QRect(QPoint(right, top + 1), QPoint(right, bottom - 1)), colour);
}

}  // namespace artwork
