// The icons, drawn on a 32x32 design (the 16x16 images are the same drawing
// scaled): the program, the kinds of items to back up, and the drive kinds.
#include <QRadialGradient>

#include "Art.h"
#include "Glyphs.h"
#include "Paint.h"
#include "Stroke.h"

namespace artwork {
namespace {

using namespace colour;

// Folder and paper colours local to these icons; the shared palette comes from colour in Paint.h.
const QColor kPaper(0xF6, 0xF6, 0xF6);
const QColor kPaperLine(0x7A, 0x7A, 0x7A);
const QColor kFolderLight(0xF6, 0xD3, 0x6A);
const QColor kFolderDark(0xD9, 0xA5, 0x20);
const QColor kFolderEdge(0xA0, 0x74, 0x10);

// Outlines and fills path with round caps and joins, inside save and restore so the pen and brush
// do not carry over to the next shape.
void shape(QPainter& painter, const QPainterPath& path, const QColor& outline, qreal width, const QBrush& fill) {
    painter.save();
    painter.setPen(QPen(outline, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(fill);
    painter.drawPath(path);
    painter.restore();
}

// Both ends of the gradient sit at x 0, so the colour depends only on y and every column shades
// the same way.
QLinearGradient downward(qreal top, qreal bottom, const QColor& from, const QColor& to) {
    QLinearGradient gradient(0, top, 0, bottom);
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    return gradient;
}

QPainterPath roundedRect(const QRectF& rect, qreal radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// The program icon: a shaded disc with a paper-coloured turning arrow. turn is added to the
// arrow's start angle, so 0 and 180 give the same arrow turned half round.
void programIcon(QPainter& painter, int turn) {
    // The radial centre lies above and left of the disc's centre, which places the light spot at
    // the upper left.
    QRadialGradient face(QPointF(12, 10), 24);
    face.setColorAt(0, QColor(0xA9, 0xC4, 0xE6));
    face.setColorAt(1, kAccentDark);
    painter.setPen(QPen(QColor(0x2E, 0x48, 0x6C), 1.5));
    painter.setBrush(face);
    painter.drawEllipse(QPointF(16, 16), 14.5, 14.5);
    arcArrow(painter, QPointF(16, 16), 8, 120 + turn, 270, 3.2, kPaper);
}

// The back with its tab is drawn first and the front face over it, so only the tab and a strip
// down to y 12 show of the back.
void folder(QPainter& painter) {
    QPainterPath back(QPointF(2, 8));
    back.lineTo(2, 6);
    back.lineTo(11, 6);
    back.lineTo(14, 9);
    back.lineTo(29, 9);
    back.lineTo(29, 27);
    back.lineTo(2, 27);
    back.closeSubpath();
    shape(painter, back, kFolderEdge, 1.4, kFolderDark);
    shape(painter, roundedRect(QRectF(2, 12, 27, 15), 1), kFolderEdge, 1.4,
          downward(12, 27, kFolderLight, kFolderDark));
}

// A sheet with its top-right corner folded down. fold is 30% of the width, e.g. 4.2 for a sheet 14
// wide.
void page(QPainter& painter, const QRectF& rect, bool lines) {
    const qreal fold = rect.width() * 0.3;
    QPainterPath sheet(rect.topLeft());
    sheet.lineTo(rect.right() - fold, rect.top());
    sheet.lineTo(rect.right(), rect.top() + fold);
    sheet.lineTo(rect.bottomRight());
    sheet.lineTo(rect.bottomLeft());
    sheet.closeSubpath();
    shape(painter, sheet, kPaperLine, 1.4, downward(rect.top(), rect.bottom(), Qt::white, QColor(0xE4, 0xE4, 0xE4)));
    // The flap is drawn after the sheet so its triangle covers the cut corner.
    QPainterPath corner(QPointF(rect.right() - fold, rect.top()));
    corner.lineTo(rect.right() - fold, rect.top() + fold);
    corner.lineTo(rect.right(), rect.top() + fold);
    shape(painter, corner, kPaperLine, 1.2, QColor(0xD8, 0xD8, 0xD8));
    if (!lines) return;
    // Rules start 3 below the fold and repeat every 3.5 while still above bottom - 2. For the page
    // in documents (top 3, fold 4.2, bottom 19), that gives two rules, at 10.2 and 13.7.
    for (qreal y = rect.top() + fold + 3; y < rect.bottom() - 2; y += 3.5) {
        painter.fillRect(QRectF(rect.left() + 3, y, rect.width() - 6, 1.4), QColor(0xA8, 0xA8, 0xA8));
    }
}

// The order is folder, then page, then a lower front face over the page. The sheet thus looks
// tucked into the folder with only its top showing.
void documents(QPainter& painter) {
    folder(painter);
    page(painter, QRectF(9, 3, 14, 16), true);
    shape(painter, roundedRect(QRectF(2, 15, 27, 12), 1), kFolderEdge, 1.4,
          downward(15, 27, kFolderLight, kFolderDark));
}

// The flap's V runs from the top corners, inset by 1, to a point 1 below the centre.
void envelope(QPainter& painter, const QRectF& rect) {
    shape(painter, roundedRect(rect, 1.5), QColor(0x6A, 0x6A, 0x6A), 1.4,
          downward(rect.top(), rect.bottom(), Qt::white, QColor(0xDE, 0xDE, 0xDE)));
    QPainterPath flap(rect.topLeft() + QPointF(1, 1));
    flap.lineTo(rect.center().x(), rect.center().y() + 1);
    flap.lineTo(rect.topRight() + QPointF(-1, 1));
    strokePath(painter, flap, 1.3, QColor(0x8A, 0x8A, 0x8A));
}

// A mail client: an envelope with a coloured swoosh round it.
void mailClient(QPainter& painter, const QColor& swoosh) {
    // The swoosh is drawn after the envelope, so it lies on top where the two cross.
    envelope(painter, QRectF(3, 9, 24, 17));
    QPainterPath arc;
    const QRectF circle(4, 3, 25, 26);
    addArc(arc, circle, 200, -230, true);
    strokePath(painter, arc, 3, swoosh);
}

// The envelope goes first so the blue tile, drawn over its left part, hides it there. The ring on
// the tile is an unfilled ellipse in paper colour.
void outlook(QPainter& painter) {
    envelope(painter, QRectF(11, 10, 19, 15));
    shape(painter, roundedRect(QRectF(2, 5, 17, 22), 2), QColor(0x23, 0x3C, 0x5E), 1.4,
          downward(5, 27, kAccent, kAccentDark));
    painter.setPen(QPen(kPaper, 2.6));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QPointF(10.5, 16), 4.2, 5.4);
}

void mailFolder(QPainter& painter) {
    folder(painter);
    envelope(painter, QRectF(12, 15, 17, 12));
}

void addressBook(QPainter& painter) {
    shape(painter, roundedRect(QRectF(6, 2, 22, 28), 2), QColor(0x6E, 0x30, 0x22), 1.4,
          downward(2, 30, QColor(0xC0, 0x66, 0x4A), QColor(0x92, 0x44, 0x30)));
    // The tabs span x 3 to 9 and so straddle the cover's left edge at 6; because they are drawn
    // after the cover, they sit on top of it.
    for (qreal y : {7.0, 13.0, 19.0, 25.0}) painter.fillRect(QRectF(3, y, 6, 2), QColor(0x5A, 0x5A, 0x5A));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xF4, 0xE6, 0xD6));
    painter.drawEllipse(QPointF(18, 12), 3.6, 3.6);
    // Closing the curve joins its ends with a straight line, giving the shoulders a flat bottom at
    // y 24.
    QPainterPath shoulders(QPointF(11.5, 24));
    shoulders.cubicTo(11.5, 16.5, 24.5, 16.5, 24.5, 24);
    shoulders.closeSubpath();
    painter.drawPath(shoulders);
}

void database(QPainter& painter) {
    const QColor edge(0x4A, 0x4A, 0x4A);
    // The outline runs down the left side, along the lower half of the base ellipse, up the right
    // side and straight across. The top ellipse, drawn last, hides that straight edge.
    QPainterPath body(QPointF(5, 7));
    body.lineTo(5, 25);
    body.arcTo(QRectF(5, 21, 22, 8), 180, 180);
    body.lineTo(27, 7);
    body.closeSubpath();
    // The gradient is dark at both sides and lightest just left of the middle, which gives the
    // body a rounded look.
    QLinearGradient side(5, 0, 27, 0);
    side.setColorAt(0, QColor(0x9A, 0x9A, 0x9A));
    side.setColorAt(0.45, QColor(0xE2, 0xE2, 0xE2));
    side.setColorAt(1, QColor(0x86, 0x86, 0x86));
    shape(painter, body, edge, 1.4, side);
    for (qreal y : {13.0, 19.0}) {
        QPainterPath band;
        // arcMoveTo starts the band at the ellipse's left point, so no line is drawn from the
        // path's origin to the arc.
        band.arcMoveTo(QRectF(5, y - 4, 22, 8), 180);
        band.arcTo(QRectF(5, y - 4, 22, 8), 180, 180);
        strokePath(painter, band, 1.2, edge);
    }
    painter.setPen(QPen(edge, 1.4));
    painter.setBrush(QColor(0xD0, 0xD0, 0xD0));
    painter.drawEllipse(QRectF(5, 3, 22, 8));
    painter.setPen(Qt::NoPen);
    painter.setBrush(kGreen);
    painter.drawEllipse(QPointF(22, 24), 1.6, 1.6);
}

// Three pages, back to front, each 4 further left and 3 lower than the one behind; only the front
// one carries rules.
void fileCategory(QPainter& painter) {
    page(painter, QRectF(11, 2, 17, 21), false);
    page(painter, QRectF(7, 5, 17, 21), false);
    page(painter, QRectF(3, 8, 17, 21), true);
    painter.fillRect(QRectF(5, 24, 13, 3), kAccent);
}

// The common drive: a flat box with a light.
void driveBox(QPainter& painter, qreal top) {
    // top only moves the box, which is 12 high. Passing 10 centres it on the 32 design, while 16
    // and 6 leave room for a mark above or a cable below.
    shape(painter, roundedRect(QRectF(2, top, 28, 12), 2.5), QColor(0x4A, 0x4A, 0x4A), 1.4,
          downward(top, top + 12, QColor(0xDE, 0xDE, 0xDE), QColor(0x8C, 0x8C, 0x8C)));
    painter.fillRect(QRectF(5, top + 7, 15, 1.6), QColor(0x6A, 0x6A, 0x6A));
    painter.setPen(Qt::NoPen);
    painter.setBrush(kGreen);
    painter.drawEllipse(QPointF(25, top + 7.5), 1.8, 1.8);
}

void unknownDrive(QPainter& painter) {
    driveBox(painter, 16);
    qreal width = 0;
    // The ? form is 5.2 units wide, which is the width returned here.
    const QPainterPath mark = textPath(QStringLiteral("?"), 0, 2.2, &width);
    painter.save();
    // Scaled by 1.3, the mark's centre lines are 6.76 wide, and 16 - 5.2 × 0.65 = 12.62 puts their
    // middle at x 16. Translating before scaling makes the scale act around that origin.
    painter.translate(16 - width * 0.65, 1.5);
    painter.scale(1.3, 1.3);
    fillPath(painter, mark, kAccentDark);
    painter.restore();
}

void removableDrive(QPainter& painter) {
    shape(painter, roundedRect(QRectF(2, 10, 20, 13), 3), QColor(0x23, 0x3C, 0x5E), 1.4,
          downward(10, 23, kAccent, kAccentDark));
    shape(painter, roundedRect(QRectF(22, 12, 8, 9), 0.8), QColor(0x6A, 0x6A, 0x6A), 1.2, QColor(0xD4, 0xD4, 0xD4));
    painter.fillRect(QRectF(24.5, 14.5, 2, 1.6), QColor(0x5A, 0x5A, 0x5A));
    painter.fillRect(QRectF(24.5, 17.5, 2, 1.6), QColor(0x5A, 0x5A, 0x5A));
    painter.setPen(Qt::NoPen);
    painter.setBrush(kGreen);
    painter.drawEllipse(QPointF(6.5, 16.5), 1.8, 1.8);
}

void opticalDrive(QPainter& painter) {
    QRadialGradient silver(QPointF(11, 10), 18);
    silver.setColorAt(0, QColor(0xF2, 0xF2, 0xF2));
    silver.setColorAt(0.6, QColor(0xC8, 0xD2, 0xDE));
    silver.setColorAt(1, QColor(0x9A, 0xA6, 0xB4));
    QPainterPath disc;
    // Both circles share one path, and its default odd-even fill leaves the inner circle as a
    // hole.
    disc.addEllipse(QPointF(16, 16), 14, 14);
    disc.addEllipse(QPointF(16, 16), 2.6, 2.6);
    shape(painter, disc, QColor(0x5A, 0x66, 0x74), 1.4, silver);
    painter.setPen(QPen(QColor(0xB4, 0xB4, 0xB4), 1.2));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QPointF(16, 16), 5.5, 5.5);
}

void ramDisk(QPainter& painter) {
    shape(painter, roundedRect(QRectF(2, 9, 28, 14), 1), QColor(0x1E, 0x4A, 0x24), 1.4,
          downward(9, 23, QColor(0x3E, 0x96, 0x4A), QColor(0x2A, 0x70, 0x34)));
    for (qreal x : {4.5, 11.0, 17.5, 24.0}) painter.fillRect(QRectF(x, 11.5, 4.5, 6), QColor(0x2A, 0x2A, 0x2A));
    // Contacts at x 4, 7, … 25, which makes eight in all.
    for (qreal x = 4; x < 28; x += 3) painter.fillRect(QRectF(x, 19.5, 1.8, 3), QColor(0xD4, 0xAA, 0x3A));
}

void networkDrive(QPainter& painter) {
    driveBox(painter, 6);
    const QColor cable(0x4A, 0x4A, 0x4A);
    // The cable drops from the box's bottom edge at 18 to a bar at y 24, which feeds the three
    // ports below.
    painter.fillRect(QRectF(15, 18, 2, 7), cable);
    painter.fillRect(QRectF(4, 24, 24, 2), cable);
    for (qreal x : {2.0, 13.0, 24.0}) painter.fillRect(QRectF(x, 26, 6, 4), kAccentDark);
}

}  // namespace

// Pairs each number with its drawing. The lambdas fill in the extra arguments of the shared
// helpers, so two numbers can share one drawing that differs only in its turn or swoosh colour.
std::vector<Drawing> iconArt() {
    return {
        {230, [](QPainter& p) { programIcon(p, 0); }},
        {4103, [](QPainter& p) { programIcon(p, 180); }},
        {4105, documents},
        {4106, [](QPainter& p) { mailClient(p, kAccent); }},
        {4473, [](QPainter& p) { mailClient(p, kGreen); }},
        {4107, outlook},
        {4108, mailFolder},
        {4109, addressBook},
        {4110, [](QPainter& p) { page(p, QRectF(6, 2, 20, 27), true); }},
        {4111, database},
        {4310, fileCategory},
        {6054, unknownDrive},
        {6007, removableDrive},
        {6009, [](QPainter& p) { driveBox(p, 10); }},
        {6012, opticalDrive},
        {6013, ramDisk},
        {6010, networkDrive},
    };
}

}  // namespace artwork
