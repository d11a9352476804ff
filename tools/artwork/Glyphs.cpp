/*
 * Builds filled text shapes from hand-drawn letterforms instead of a font. glyph maps a character
 * to centre-line strokes, dot centres and an advance width, and gives width -1 to any character it
 * has no form for. textPath walks the string and skips those characters. It places each remaining
 * letter at a running x, passes its strokes to strokeOutline and adds round dots. It then merges
 * everything into one path in the 10-unit cap-height units, with y growing downwards.
 */
#include "Glyphs.h"

#include <vector>

#include <QRectF>

#include "Stroke.h"

namespace artwork {
namespace {

struct Glyph {
    QPainterPath strokes;
    // Centres of round dots, drawn as circles in textPath rather than as strokes.
    std::vector<QPointF> dots;
    qreal width = -1;  // -1: no form
};

// A vertical centre line at x; top is the smaller y because y grows downwards.
void stem(QPainterPath& path, qreal x, qreal top, qreal bottom) {
    path.moveTo(x, top);
    path.lineTo(x, bottom);
}

// The letter's centre lines, dots and width (without the gap).
Glyph glyph(QChar c) {
    Glyph g;
    QPainterPath& p = g.strokes;
    qreal& width = g.width;
    switch (c.unicode()) {
        case 'B':
            stem(p, 0, 0, 10);
            p.moveTo(0, 0);
            p.lineTo(3, 0);
            addArc(p, QRectF(0.5, 0, 5, 5), 90, -180, false);
            p.lineTo(0, 5);
            p.moveTo(0, 5);
            p.lineTo(3.4, 5);
            addArc(p, QRectF(0.9, 5, 5, 5), 90, -180, false);
            p.lineTo(0, 10);
            width = 5.9;
            break;
        case 'r':
            stem(p, 0, 3, 10);
            p.moveTo(0, 6);
            p.cubicTo(0, 3.6, 2, 3, 3.6, 3.3);
            width = 3.6;
            break;
        case 'i':
            stem(p, 0, 3.2, 10);
            g.dots.emplace_back(0, 0.9);
            // Only the stem sits at x 0, so the letter adds no advance and just the gaps set it
            // apart from its neighbours.
            width = 0;
            break;
        case 'm':
            stem(p, 0, 3, 10);
            p.moveTo(0, 5.2);
            p.cubicTo(0, 2.6, 3.3, 2.6, 3.3, 5.2);
            p.lineTo(3.3, 10);
            p.moveTo(3.3, 5.2);
            p.cubicTo(3.3, 2.6, 6.6, 2.6, 6.6, 5.2);
            p.lineTo(6.6, 10);
            width = 6.6;
            break;
        case 'v':
            p.moveTo(0, 3);
            p.lineTo(2.5, 10);
            p.lineTo(5, 3);
            width = 5;
            break;
        case 'e':
            p.moveTo(0, 6.5);
            p.lineTo(5, 6.5);
            addArc(p, QRectF(0, 3, 5, 7), 0, 300, false);
            width = 5;
            break;
        case 'l':
            stem(p, 0, 0, 10);
            width = 0;
            break;
        case '1':
            p.moveTo(0, 2.4);
            p.lineTo(2.4, 0);
            p.lineTo(2.4, 10);
            width = 2.4;
            break;
        case '2':
            p.moveTo(0.2, 2.6);
            p.cubicTo(0.5, -0.7, 5.6, -0.7, 5.3, 2.8);
            p.cubicTo(5.1, 5, 1.6, 7, 0, 10);
            p.lineTo(5.6, 10);
            width = 5.6;
            break;
        case '3':
            p.moveTo(0.3, 1.2);
            p.cubicTo(2, -0.6, 5.4, 0.1, 5.1, 2.6);
            p.cubicTo(4.9, 4.4, 3.2, 4.8, 2.2, 4.8);
            p.cubicTo(4.2, 4.8, 5.7, 5.9, 5.5, 7.6);
            p.cubicTo(5.1, 10.6, 1.4, 10.7, 0, 8.8);
            width = 5.6;
            break;
        case '?':
            p.moveTo(0, 2.7);
            p.cubicTo(0.2, -0.6, 5.4, -0.6, 5.2, 2.6);
            p.cubicTo(5, 4.7, 2.7, 4.9, 2.7, 7);
            g.dots.emplace_back(2.7, 9.1);
            width = 5.2;
            break;
        case '!':
            stem(p, 0, 0, 6.8);
            g.dots.emplace_back(0, 9.1);
            width = 0;
            break;
        // Unlisted characters keep width -1, and textPath drops them.
        default:
            break;
    }
    return g;
}

}  // namespace

QPainterPath textPath(const QString& text, qreal gap, qreal weight, qreal* width) {
    QPainterPath shape;
    // Winding fill keeps the places where strokes and dots overlap solid; simplified() at the end
    // merges them into one outline.
    shape.setFillRule(Qt::WindingFill);
    qreal x = 0;
    bool first = true;
    for (const QChar c : text) {
        const Glyph letter = glyph(c);
        // A skipped character adds neither width nor gap.
        if (letter.width < 0) continue;
        // The gap goes only between drawn letters: with gap 1, "Br" puts B at 0 and r at 5.9 + 1 =
        // 6.9, and the final width is 6.9 + 3.6 = 10.5.
        if (!first) x += gap;
        first = false;
        shape.addPath(strokeOutline(letter.strokes, weight, Qt::FlatCap, Qt::RoundJoin).translated(x, 0));
        // The dot radius is 0.62 of the stroke weight, so a dot is a little wider than the strokes
        // beside it.
        for (const QPointF& dot : letter.dots) shape.addEllipse(dot + QPointF(x, 0), weight * 0.62, weight * 0.62);
        x += letter.width;
    }
    // The reported width covers only the advances and gaps, not the half stroke weight that sticks
    // out at each end.
    if (width) *width = x;
    return shape.simplified();
}

}  // namespace artwork
