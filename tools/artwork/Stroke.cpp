#include "Stroke.h"

#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <vector>

namespace artwork {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kCircleStep = 6;

// sin and cos of `x` in [0, pi/4] by their Taylor series, far below a
// pixel's 1/256 after eleven terms.
QPointF cosineAndSine(double x) {
    double cosine = 1, sine = x, termC = 1, termS = x;
    for (int n = 1; n <= 11; ++n) {
        termC = -termC * x * x / ((2 * n - 1) * (2 * n));
        termS = -termS * x * x / ((2 * n) * (2 * n + 1));
        cosine += termC;
        sine += termS;
    }
    return {cosine, sine};
}

// The normal of the segment a->b, `half` long, on its left on screen.
QPointF normal(const QPointF& a, const QPointF& b, double half) {
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    const double length = std::sqrt(dx * dx + dy * dy);
    return {dy * half / length, -dx * half / length};
}

double cross(const QPointF& a, const QPointF& b) {
    return a.x() * b.y() - a.y() * b.x();
}

// The points of the circle table strictly between the offsets `from` and
// `to` around `centre`, turning the short way, in order: a round join or
// cap without any angle computed.
void addRound(QPolygonF& side, const QPointF& centre, const QPointF& from, const QPointF& to, double half) {
    const double turn = cross(from, to) >= 0 ? 1 : -1;
    std::vector<QPointF> between;
    for (int degrees = 0; degrees < 360; degrees += kCircleStep) {
        const QPointF u = unitVector(degrees);
        const QPointF offset(half * u.x(), -half * u.y());
        if (turn * cross(from, offset) > 0 && turn * cross(offset, to) > 0) between.push_back(offset);
    }
    std::sort(between.begin(), between.end(), [&from](const QPointF& a, const QPointF& b) {
        return QPointF::dotProduct(from, a) > QPointF::dotProduct(from, b);
    });
    for (const QPointF& offset : between) side << centre + offset;
}

QPointF cubicPoint(const QPointF& p0, const QPointF& p1, const QPointF& p2, const QPointF& p3, double t) {
    const double s = 1 - t;
    const double a = s * s * s, b = 3 * s * s * t, c = 3 * s * t * t, d = t * t * t;
    return {a * p0.x() + b * p1.x() + c * p2.x() + d * p3.x(), a * p0.y() + b * p1.y() + c * p2.y() + d * p3.y()};
}

double distance(const QPointF& a, const QPointF& b) {
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    return std::sqrt(dx * dx + dy * dy);
}

// The subpaths of `path` as polylines, curves cut in pieces at most a
// quarter pixel long, repeated points dropped.
std::vector<QPolygonF> polylines(const QPainterPath& path) {
    std::vector<QPolygonF> lines;
    const auto append = [&lines](const QPointF& point) {
        if (lines.back().isEmpty() || lines.back().last() != point) lines.back() << point;
    };
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element element = path.elementAt(i);
        if (element.isMoveTo()) {
            lines.emplace_back();
            append(element);
        } else if (element.isLineTo()) {
            append(element);
        } else if (element.isCurveTo()) {
            const QPointF p0 = lines.back().last(), p1 = element, p2 = path.elementAt(i + 1),
                          p3 = path.elementAt(i + 2);
            const double length = distance(p0, p1) + distance(p1, p2) + distance(p2, p3);
            const int pieces = std::clamp(static_cast<int>(length * 4) + 1, 2, 256);
            for (int k = 1; k <= pieces; ++k) append(cubicPoint(p0, p1, p2, p3, static_cast<double>(k) / pieces));
            i += 2;
        }
    }
    return lines;
}

// One side of `line` (points without repeats), offset to its left: outer
// corners get `join`, inner ones pass through the corner itself so the
// winding rule fills them.
QPolygonF leftSide(const QPolygonF& line, double half, Qt::PenJoinStyle join, bool closed) {
    QPolygonF side;
    const qsizetype n = line.size();
    const qsizetype segments = n - 1;
    for (qsizetype i = 0; i < segments; ++i) {
        const QPointF offset = normal(line[i], line[i + 1], half);
        if (i > 0 || closed) {
            const QPointF& corner = line[i];
            const QPointF& previous = line[i > 0 ? i - 1 : n - 2];
            const QPointF before = normal(previous, corner, half);
            if (cross(corner - previous, line[i + 1] - corner) < 0) {
                side << corner + before << corner << corner + offset;
            } else {
                side << corner + before;
                if (join == Qt::RoundJoin) addRound(side, corner, before, offset, half);
                side << corner + offset;
            }
        } else {
            side << line[0] + offset;
        }
        side << line[i + 1] + offset;
    }
    return side;
}

// The end cap at `end` from the left offset to the right one.
void addCap(QPolygonF& outline, const QPointF& end, const QPointF& inside, double half, Qt::PenCapStyle cap) {
    const QPointF left = normal(inside, end, half);
    const QPointF ahead(-left.y(), left.x());
    if (cap == Qt::RoundCap) {
        outline << end + left;
        addRound(outline, end, left, ahead, half);
        outline << end + ahead;
        addRound(outline, end, ahead, -left, half);
    } else if (cap == Qt::SquareCap) {
        outline << end + left + ahead << end - left + ahead;
    }
}

}  // namespace

QPointF unitVector(int degrees) {
    const int turned = ((degrees % 360) + 360) % 360;
    const int within = turned % 90;
    QPointF v = within <= 45 ? cosineAndSine(within * kPi / 180) : [&] {
        const QPointF c = cosineAndSine((90 - within) * kPi / 180);
        return QPointF(c.y(), c.x());
    }();
    for (int quadrant = turned / 90; quadrant > 0; --quadrant) v = QPointF(-v.y(), v.x());
    return v;
}

void addArc(QPainterPath& path, const QRectF& box, int start, int sweep, bool move) {
    const QPointF centre = box.center();
    const double rx = box.width() / 2, ry = box.height() / 2;
    const int step = sweep < 0 ? -1 : 1;
    for (int d = 0; d != sweep + step; d += step) {
        const QPointF u = unitVector(start + d);
        const QPointF point(centre.x() + rx * u.x(), centre.y() - ry * u.y());
        if (d == 0 && move)
            path.moveTo(point);
        else
            path.lineTo(point);
    }
}

QPainterPath strokeOutline(const QPainterPath& path, qreal width, Qt::PenCapStyle cap, Qt::PenJoinStyle join) {
    QPainterPath outline;
    outline.setFillRule(Qt::WindingFill);
    const double half = width / 2;
    for (const QPolygonF& line : polylines(path)) {
        if (line.size() < 2) continue;
        QPolygonF back(line.rbegin(), line.rend());
        if (line.size() > 2 && line.first() == line.last()) {
            // A ring: its two sides run opposite ways round.
            outline.addPolygon(leftSide(line, half, join, true));
            outline.closeSubpath();
            outline.addPolygon(leftSide(back, half, join, true));
            outline.closeSubpath();
            continue;
        }
        QPolygonF shape = leftSide(line, half, join, false);
        addCap(shape, line.last(), line[line.size() - 2], half, cap);
        shape += leftSide(back, half, join, false);
        addCap(shape, line.first(), line[1], half, cap);
        outline.addPolygon(shape);
        outline.closeSubpath();
    }
    return outline;
}

}  // namespace artwork
