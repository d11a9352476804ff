// The PNG pictures: skinned dialog bands, strips and close box, the logo,
// the message box's pictures, the tab strip's foundation, the user list's
// marks and the wizard's pager steps and buttons.
#include <QConicalGradient>
#include <QRadialGradient>

#include "Art.h"
#include "Glyphs.h"
#include "Paint.h"

namespace artwork {
namespace {

using namespace colour;

// Layers, from first to last: a 65-row gradient, a 2-row accent line, and a radial sheen centred
// above the picture at (120, -30) that fades to clear. Then a light line over row 64 and a 4-row
// kField strip at rows 65 to 68, 69 rows in all.
void topBand(QPainter& painter) {
    verticalGradient(painter, QRectF(0, 0, 517, 65), QColor(0xFD, 0xFD, 0xFD), QColor(0xE2, 0xE2, 0xE2));
    horizontalGradient(painter, QRectF(0, 0, 517, 2), kAccentDark, kAccent);
    QRadialGradient sheen(QPointF(120, -30), 260);
    sheen.setColorAt(0, QColor(255, 255, 255, 150));
    sheen.setColorAt(1, QColor(255, 255, 255, 0));
    painter.fillRect(QRectF(0, 2, 517, 63), sheen);
    painter.fillRect(QRectF(0, 64, 517, 1), kLightLine);
    painter.fillRect(QRectF(0, 65, 517, 4), kField);
}

void bottomBand(QPainter& painter) {
    verticalGradient(painter, QRectF(0, 0, 465, 39), QColor(0xF4, 0xF4, 0xF4), QColor(0xDC, 0xDC, 0xDC));
    painter.fillRect(QRectF(0, 0, 465, 1), kLightLine);
    // The accent bar at rows 39 and 40 runs from kAccent to kAccentDark, the reverse of the top
    // band's.
    horizontalGradient(painter, QRectF(0, 39, 465, 2), kAccent, kAccentDark);
}

// A dark rounded box with a light glyph, as the close and minimize boxes.
void darkBox(QPainter& painter, const QRectF& box, void (*glyph)(QPainter&, const QRectF&)) {
    roundedBox(painter, box, 2.5, QColor(0x2A, 0x2A, 0x2A), kFaceTop, kFaceBottom);
    glyph(painter, box);
}

void closeGlyph(QPainter& painter, const QRectF& box) {
    // The cross is inset 4 on every side; for the 13x13 close box it fills a 5x5 square at (4, 4).
    cross(painter, box.adjusted(4, 4, -4, -4), 1.6, QColor(0xF0, 0xF0, 0xF0));
}

void minimizeGlyph(QPainter& painter, const QRectF& box) {
    // box.bottom() is top + height. So in tabFoundation's box at (470, 8), the 1.6-high bar starts
    // at y 16.5 and runs 6 pixels from x 473.5.
    painter.fillRect(QRectF(box.left() + 3.5, box.bottom() - 4.5, box.width() - 7, 1.6), QColor(0xF0, 0xF0, 0xF0));
}

void closeBox(QPainter& painter) {
    // The grey fill goes first so that the pixels outside darkBox's rounded corners are grey
    // rather than clear.
    painter.fillRect(QRectF(0, 0, 13, 13), QColor(0xEE, 0xEE, 0xEE));
    darkBox(painter, QRectF(0, 0, 13, 13), closeGlyph);
}

void logo(QPainter& painter) {
    // The emblem is centred at (17, 19), with a dark hub of radius 4.5 drawn at the same centre.
    arcArrow(painter, QPointF(17, 19), 11, 120, 265, 3.4, kAccent);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kAccentDark);
    painter.drawEllipse(QPointF(17, 19), 4.5, 4.5);
    qreal width = 0;
    const QPainterPath text = textPath(QStringLiteral("Brimvel"), 2.1, 1.65, &width);
    const qreal scale = 1.9;
    painter.save();
    // Right-aligns the scaled text so that it ends at 114.5 - 1.6 = 112.9; with a width of 50 it
    // starts at 114.5 - 95 - 1.6 = 17.9.
    painter.translate(114.5 - width * scale - 1.6, 9);
    painter.scale(scale, scale);
    fillPath(painter, text, QColor(0x48, 0x48, 0x48));
    painter.restore();
}

// The message box's round pictures: a shaded disc with a light sign.
void disc(QPainter& painter, const QColor& light, const QColor& dark, const QColor& outline) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xE6, 0xE6, 0xE6));
    // A flat grey ellipse under the disc, 36 wide and 6 high at y 51.5, serves as its shadow.
    painter.drawEllipse(QPointF(28, 51.5), 18, 3);
    // The radial highlight sits up and to the left of the disc's centre (28, 26).
    QRadialGradient face(QPointF(22, 16), 34);
    face.setColorAt(0, light);
    face.setColorAt(1, dark);
    painter.setPen(QPen(outline, 1.2));
    painter.setBrush(face);
    painter.drawEllipse(QPointF(28, 26), 22, 22);
}

void sign(QPainter& painter, const QString& text, qreal scale, const QColor& colour) {
    qreal width = 0;
    const QPainterPath path = textPath(text, 0, 4.4 / scale, &width);
    painter.save();
    // Centres the scaled sign on the disc's centre: half the scaled width to the left of 28, and
    // half the scaled glyph height above 26.
    painter.translate(28 - width * scale / 2, 26 - kGlyphHeight * scale / 2);
    painter.scale(scale, scale);
    fillPath(painter, path, colour);
    painter.restore();
}

const QColor kSignLight(0xFA, 0xFA, 0xFA);

void errorPicture(QPainter& painter) {
    disc(painter, QColor(0xEE, 0x6E, 0x66), QColor(0xA8, 0x23, 0x1F), QColor(0x8C, 0x1C, 0x18));
    cross(painter, QRectF(19, 17, 18, 18), 4.6, kSignLight);
}

void warningPicture(QPainter& painter) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xE6, 0xE6, 0xE6));
    painter.drawEllipse(QPointF(28, 51.5), 22, 3);
    QPainterPath triangle(QPointF(28, 5));
    triangle.lineTo(52, 48);
    triangle.lineTo(4, 48);
    triangle.closeSubpath();
    QLinearGradient face(0, 5, 0, 48);
    face.setColorAt(0, QColor(0xF8, 0xD0, 0x68));
    face.setColorAt(1, QColor(0xDE, 0x93, 0x1A));
    // Round caps and joins keep the 2.4-wide outline from spiking at the triangle's sharp corners.
    painter.setPen(QPen(QColor(0xB2, 0x74, 0x0E), 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(face);
    painter.drawPath(triangle);
    painter.save();
    // Moving down 5 puts the sign's middle at y 31, in the triangle's wider lower part, rather
    // than at the disc centre 26 that sign() assumes.
    painter.translate(0, 5);
    sign(painter, QStringLiteral("!"), 2.3, kGlyph);
    painter.restore();
}

void questionPicture(QPainter& painter) {
    disc(painter, QColor(0xA9, 0xC4, 0xE6), QColor(0x3E, 0x5F, 0x8C), QColor(0x34, 0x50, 0x78));
    sign(painter, QStringLiteral("?"), 2.6, kSignLight);
}

void successPicture(QPainter& painter) {
    disc(painter, QColor(0x8A, 0xD2, 0x8C), QColor(0x2F, 0x8A, 0x3C), QColor(0x25, 0x70, 0x2F));
    tick(painter, QRectF(16.5, 17, 23, 17), 4.8, kSignLight);
}

// The popup progress window's: a note that a run is on. A run the user did
// not start by hand is no fault, so it wears no warning colours.
void runNoticePicture(QPainter& painter) {
    disc(painter, QColor(0x8C, 0xC8, 0xF2), QColor(0x1C, 0x6A, 0xB2), QColor(0x16, 0x56, 0x92));
    sign(painter, QStringLiteral("i"), 2.6, kSignLight);
}

// The next-disc prompt's: a blank disc with its shine, ready to go in.
void discPicture(QPainter& painter) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xE6, 0xE6, 0xE6));
    painter.drawEllipse(QPointF(28, 51.5), 20, 3);
    QRadialGradient face(QPointF(21, 17), 32);
    face.setColorAt(0, QColor(0xFA, 0xFA, 0xFC));
    face.setColorAt(0.55, QColor(0xC8, 0xD4, 0xE4));
    face.setColorAt(1, QColor(0x8E, 0x9C, 0xB2));
    painter.setPen(QPen(QColor(0x6A, 0x76, 0x8A), 1.2));
    painter.setBrush(face);
    painter.drawEllipse(QPointF(28, 26), 22, 22);
    // The conical shine starts at 30 degrees and has two coloured bands half a turn apart, 0.08 to
    // 0.24 and 0.58 to 0.74. The second band is fainter (alpha 120 against 150), and the shine's
    // radius of 21 leaves the 22-radius rim visible.
    QConicalGradient shine(QPointF(28, 26), 30);
    shine.setColorAt(0, QColor(255, 255, 255, 0));
    shine.setColorAt(0.08, QColor(0xB8, 0xE0, 0xFF, 150));
    shine.setColorAt(0.16, QColor(0xFF, 0xE8, 0xB0, 150));
    shine.setColorAt(0.24, QColor(255, 255, 255, 0));
    shine.setColorAt(0.5, QColor(255, 255, 255, 0));
    shine.setColorAt(0.58, QColor(0xB8, 0xE0, 0xFF, 120));
    shine.setColorAt(0.66, QColor(0xFF, 0xE8, 0xB0, 120));
    shine.setColorAt(0.74, QColor(255, 255, 255, 0));
    shine.setColorAt(1, QColor(255, 255, 255, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(shine);
    painter.drawEllipse(QPointF(28, 26), 21, 21);
    painter.setPen(QPen(QColor(0x9A, 0xA6, 0xB8), 1));
    painter.setBrush(QColor(0xEE, 0xF1, 0xF6));
    // The hub and the white hole are drawn last so that they lie over the shine.
    painter.drawEllipse(QPointF(28, 26), 8, 8);
    painter.setPen(QPen(QColor(0x6A, 0x76, 0x8A), 1));
    painter.setBrush(Qt::white);
    painter.drawEllipse(QPointF(28, 26), 3.2, 3.2);
}

// Clear above the strip's line; the page top below it; the main window's
// minimize and close boxes at the right.
void tabFoundation(QPainter& painter) {
    // Rows 0 to 16 are left untouched, so they stay clear; the outline is row 17 and the gradient
    // covers rows 18 to 24.
    painter.fillRect(QRectF(0, 17, 503, 1), kOutline);
    verticalGradient(painter, QRectF(0, 18, 503, 7), kField, QColor(0xEE, 0xEE, 0xEE));
    darkBox(painter, QRectF(470, 8, 13, 13), minimizeGlyph);
    // The close box is 15 wide, 2 wider than the minimize box, and leaves a one-pixel gap after
    // the minimize box's right edge at 483.
    darkBox(painter, QRectF(484, 8, 15, 13), closeGlyph);
}

// The main window's header: the accent line, the logo, and below it the
// place of the tab strip, whose clear parts show the header's last rows.
void mainBackground(QPainter& painter) {
    verticalGradient(painter, QRectF(0, 0, 517, 70), QColor(0xFD, 0xFD, 0xFD), QColor(0xE2, 0xE2, 0xE2));
    // Same layering as topBand, but 70 rows high, with a 5-row accent line and no bottom lines.
    horizontalGradient(painter, QRectF(0, 0, 517, 5), kAccentDark, kAccent);
    QRadialGradient sheen(QPointF(120, -30), 260);
    sheen.setColorAt(0, QColor(255, 255, 255, 150));
    sheen.setColorAt(1, QColor(255, 255, 255, 0));
    painter.fillRect(QRectF(0, 5, 517, 65), sheen);
    painter.save();
    // The translation moves logo's coordinates so that its emblem centre (17, 19) lands at (29,
    // 28); save/restore confines the move.
    painter.translate(12, 9);
    logo(painter);
    painter.restore();
}

// The main window's bottom band, behind its row of buttons.
void mainBottom(QPainter& painter) {
    verticalGradient(painter, QRectF(0, 0, 517, 42), QColor(0xE6, 0xE6, 0xE6), QColor(0xCC, 0xCC, 0xCC));
    painter.fillRect(QRectF(0, 0, 517, 1), kLightLine);
}

// A four-pointed sparkle of radius `r` around `centre`.
void sparkle(QPainter& painter, const QPointF& centre, qreal r, const QColor& colour) {
    // The eight points alternate between tips on the axes at distance r and inner corners on the
    // diagonals at 0.3r. With r = 4.5 the corners are at (±1.35, ±1.35).
    const qreal waist = r * 0.3;
    const QPointF points[] = {{0, -r}, {waist, -waist}, {r, 0},  {waist, waist},
                              {0, r},  {-waist, waist}, {-r, 0}, {-waist, -waist}};
    QPainterPath star(centre + points[0]);
    for (size_t i = 1; i < std::size(points); ++i) star.lineTo(centre + points[i]);
    star.closeSubpath();
    fillPath(painter, star, colour);
}

// The main window's wizard button: a wand with a sparkle at its tip, light
// on the button's dark face.
void wizardWand(QPainter& painter) {
    // The wand runs up and to the right from (3, 15) to (10.5, 7.5); the large amber sparkle at
    // (13, 5) lies just past its tip.
    QPainterPath wand(QPointF(3, 15));
    wand.lineTo(10.5, 7.5);
    strokePath(painter, wand, 2.4, QColor(0xE6, 0xE6, 0xE6));
    sparkle(painter, QPointF(13, 5), 4.5, kAmber);
    sparkle(painter, QPointF(6, 4.5), 2.2, kAccentLight);
    sparkle(painter, QPointF(14.5, 12.5), 2.2, kAccentLight);
}

// The splash: a light field with an accent band, the emblem large and the
// wordmark beside it.
void splash(QPainter& painter) {
    verticalGradient(painter, QRectF(0, 0, 400, 250), QColor(0xFD, 0xFD, 0xFD), QColor(0xDE, 0xE2, 0xE8));
    QRadialGradient sheen(QPointF(110, 40), 240);
    sheen.setColorAt(0, QColor(255, 255, 255, 170));
    sheen.setColorAt(1, QColor(255, 255, 255, 0));
    painter.fillRect(QRectF(0, 0, 400, 250), sheen);
    horizontalGradient(painter, QRectF(0, 0, 400, 4), kAccentDark, kAccent);
    // The bottom band fills rows 236 to 249, under a light line on row 235.
    horizontalGradient(painter, QRectF(0, 236, 400, 14), kAccent, kAccentDark);
    painter.fillRect(QRectF(0, 235, 400, 1), kLightLine);
    // The emblem sits at (110, 118) with radius 52 and a 20-radius hub; the wordmark at x 186 is
    // centred vertically on the same y 118.
    arcArrow(painter, QPointF(110, 118), 52, 120, 265, 14, kAccent);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kAccentDark);
    painter.drawEllipse(QPointF(110, 118), 20, 20);
    qreal width = 0;
    const QPainterPath text = textPath(QStringLiteral("Brimvel"), 2.1, 1.65, &width);
    const qreal scale = 3.4;
    painter.save();
    painter.translate(186, 118 - kGlyphHeight * scale / 2);
    painter.scale(scale, scale);
    fillPath(painter, text, QColor(0x48, 0x48, 0x48));
    painter.restore();
    // The 2-row underline at y 146 is as long as the scaled wordmark.
    painter.fillRect(QRectF(186, 146, width * scale, 2), kAccent);
}

// The user list's login mark: an arrow into a door post.
void loginMark(QPainter& painter, const QColor& colour) {
    // The post is 2.5 wide at x 10.5. The shaft runs from x 1.5 to 5.5 on y 5.5, and the
    // right-pointing head is placed at 6.8, between the shaft and the post.
    painter.fillRect(QRectF(10.5, 0.5, 2.5, 10), colour);
    QPainterPath shaft(QPointF(1.5, 5.5));
    shaft.lineTo(5.5, 5.5);
    strokePath(painter, shaft, 2.2, colour);
    arrow(painter, QPointF(6.8, 5.5), Direction::Right, 7.5, colour);
}

void deleteMark(QPainter& painter, const QColor& colour) {
    cross(painter, QRectF(3.5, 1.5, 7, 8), 2.2, colour);
}

const QColor kMarkOff(0xAC, 0xAC, 0xAC);

// A pager step: a rounded field (within the clickable 125x80) with the step
// number at its right; the program writes the caption at (14, 52).
void pagerStep(QPainter& painter, const QString& number, bool selected) {
    // White goes under the field so that the corners outside its radius-8 rounding are white; the
    // field is 124x79 at (1, 1).
    painter.fillRect(QRectF(0, 0, 130, 82), Qt::white);
    const QRectF field(1, 1, 124, 79);
    if (selected)
        roundedBox(painter, field, 8, QColor(0x1E, 0x1E, 0x1E), QColor(0x5A, 0x5A, 0x5A), QColor(0x26, 0x26, 0x26));
    else
        roundedBox(painter, field, 8, kLightLine, QColor(0xFA, 0xFA, 0xFA), QColor(0xEA, 0xEA, 0xEA));
    qreal width = 0;
    const QPainterPath path = textPath(number, 0, 1.6, &width);
    const qreal scale = 3.2;
    painter.save();
    // Right-aligns the number: after scaling by 3.2, its right edge lands at x 108.
    painter.translate(108 - width * scale, 10);
    painter.scale(scale, scale);
    fillPath(painter, path, selected ? kAccent : QColor(0xD2, 0xD2, 0xD2));
    painter.restore();
}

// The wizard: a dark title band with the emblem, a white panel holding the
// pager column and the page, a white plate behind the arrow buttons (their
// corners are white) and a dark plate under the caption.
void wizardBackground(QPainter& painter) {
    // Later fills cover earlier ones. The order is the page gradient, the 72-row title band, a
    // 3-row accent line at rows 72 to 74 and the emblem at (562, 36). Then the white panel from
    // (5, 77) to (595, 329), a 1-pixel divider at x 148 between the pager column and the page, the
    // button plate and the caption plate.
    verticalGradient(painter, QRectF(0, 0, 600, 400), QColor(0xF2, 0xF4, 0xF7), QColor(0xE1, 0xE5, 0xEB));
    verticalGradient(painter, QRectF(0, 0, 600, 72), QColor(0x3A, 0x48, 0x58), QColor(0x1F, 0x28, 0x32));
    horizontalGradient(painter, QRectF(0, 72, 600, 3), kAccentDark, kAccent);
    arcArrow(painter, QPointF(562, 36), 19, 120, 265, 5, kAccent);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kAccentLight);
    painter.drawEllipse(QPointF(562, 36), 6.5, 6.5);
    roundedBox(painter, QRectF(5, 77, 590, 252), 6, kLightLine, Qt::white, Qt::white);
    painter.fillRect(QRectF(148, 92, 1, 224), kFieldShade);
    roundedBox(painter, QRectF(501, 335, 86, 40), 6, kLightLine, Qt::white, Qt::white);
    roundedBox(painter, QRectF(144, 338, 352, 48), 6, QColor(0x1A, 0x22, 0x2B), QColor(0x3A, 0x48, 0x58),
               QColor(0x26, 0x30, 0x3B));
}

// The four looks shared by arrowButton and roundButton; each holds the outline, the two gradient
// ends and the glyph colour.
struct FaceLook {
    QColor outline;
    QColor top;
    QColor bottom;
    QColor glyph;
};

const FaceLook kNormalFace{QColor(0x10, 0x10, 0x10), kFaceTop, kFaceBottom, QColor(0xE6, 0xE6, 0xE6)};
const FaceLook kHoverFace{kAccentDark, QColor(0x8C, 0xA9, 0xD0), kAccentDark, QColor(0xF6, 0xF6, 0xF6)};
const FaceLook kPushedFace{QColor(0x10, 0x10, 0x10), QColor(0x1E, 0x1E, 0x1E), QColor(0x4A, 0x4A, 0x4A), kAccentLight};
const FaceLook kDisabledFace{QColor(0xB0, 0xB0, 0xB0), QColor(0xDA, 0xDA, 0xDA), QColor(0xBC, 0xBC, 0xBC),
                             QColor(0xF0, 0xF0, 0xF0)};

void arrowButton(QPainter& painter, Direction direction, const FaceLook& look) {
    // White goes first so that the pixels outside the radius-6 corners are white.
    painter.fillRect(QRectF(0, 0, 35, 29), Qt::white);
    roundedBox(painter, QRectF(0, 0, 35, 29), 6, look.outline, look.top, look.bottom);
    // The box's middle is x 17.5; the arrow moves 1 pixel in the direction it points, to 18.5 for
    // Right and 16.5 for Left.
    arrow(painter, QPointF(direction == Direction::Right ? 18.5 : 16.5, 14.5), direction, 13, look.glyph);
}

// A round button for a 44x44 elliptic region, with a "?" or a cross.
void roundButton(QPainter& painter, bool help, const FaceLook& look) {
    painter.fillRect(QRectF(0, 0, 44, 44), Qt::white);
    QLinearGradient face(0, 1, 0, 43);
    face.setColorAt(0, look.top);
    face.setColorAt(1, look.bottom);
    painter.setPen(QPen(look.outline, 1.4));
    painter.setBrush(face);
    // The 1.4-wide pen, centred 1.2 in from each side, reaches out to 0.5, so the outline stays
    // inside the 44x44 square.
    painter.drawEllipse(QRectF(1.2, 1.2, 41.6, 41.6));
    if (help) {
        qreal width = 0;
        const QPainterPath path = textPath(QStringLiteral("?"), 0, 1.7, &width);
        painter.save();
        // At scale 2 the "?" is 2 * width wide, so starting it at 22 - width centres it on x 22.
        painter.translate(22 - width, 12);
        painter.scale(2, 2);
        fillPath(painter, path, look.glyph);
        painter.restore();
    } else {
        // The cross fills a 14x14 square at (15, 15), centred on the button's middle (22, 22).
        cross(painter, QRectF(15, 15, 14, 14), 3.4, look.glyph);
    }
}

}  // namespace

std::vector<Drawing> dialogArt() {
    // Entries pair ids with drawing functions and are not in id order. The ids follow no single
    // pattern either: 4391 is the selected step 2, while 4389 and 4390 are step 3, so each id must
    // be read from its own entry.
    return {
        {4496, topBand},
        {4497, bottomBand},
        {4498, [](QPainter& p) { verticalGradient(p, QRectF(0, 0, 1, 28), QColor(0xE4, 0xE4, 0xE4), Qt::white); }},
        {4499, closeBox},
        {4500, [](QPainter& p) { verticalGradient(p, QRectF(0, 0, 1, 18), QColor(0xE4, 0xEA, 0xF2), Qt::white); }},
        {4501, logo},
        {4479, errorPicture},
        {4480, warningPicture},
        {4484, questionPicture},
        {4483, successPicture},
        {4510, runNoticePicture},
        {4509, discPicture},
        {4486, tabFoundation},
        {4314, mainBackground},
        {4475, wizardWand},
        {4085, splash},
        {4317, wizardBackground},
        {4081, mainBottom},
        {4298, [](QPainter& p) { loginMark(p, kMarkOff); }},
        {4301, [](QPainter& p) { loginMark(p, kGreen); }},
        {4299, [](QPainter& p) { deleteMark(p, kRed); }},
        {4300, [](QPainter& p) { deleteMark(p, kMarkOff); }},
        {4386, [](QPainter& p) { pagerStep(p, QStringLiteral("1"), false); }},
        {4387, [](QPainter& p) { pagerStep(p, QStringLiteral("1"), true); }},
        {4388, [](QPainter& p) { pagerStep(p, QStringLiteral("2"), false); }},
        {4391, [](QPainter& p) { pagerStep(p, QStringLiteral("2"), true); }},
        {4389, [](QPainter& p) { pagerStep(p, QStringLiteral("3"), false); }},
        {4390, [](QPainter& p) { pagerStep(p, QStringLiteral("3"), true); }},
        {4392, [](QPainter& p) { arrowButton(p, Direction::Right, kNormalFace); }},
        {4393, [](QPainter& p) { arrowButton(p, Direction::Right, kHoverFace); }},
        {4394, [](QPainter& p) { arrowButton(p, Direction::Left, kNormalFace); }},
        {4395, [](QPainter& p) { arrowButton(p, Direction::Left, kHoverFace); }},
        {5000, [](QPainter& p) { roundButton(p, false, kNormalFace); }},
        {5001, [](QPainter& p) { roundButton(p, false, kHoverFace); }},
        {5002, [](QPainter& p) { roundButton(p, false, kPushedFace); }},
        {5003, [](QPainter& p) { roundButton(p, false, kDisabledFace); }},
        {5004, [](QPainter& p) { roundButton(p, true, kNormalFace); }},
        {5005, [](QPainter& p) { roundButton(p, true, kHoverFace); }},
        {5006, [](QPainter& p) { roundButton(p, true, kPushedFace); }},
        {5007, [](QPainter& p) { roundButton(p, true, kDisabledFace); }},
    };
}

}  // namespace artwork
