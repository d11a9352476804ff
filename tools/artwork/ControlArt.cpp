// The controls' bitmaps: check boxes, radio buttons, header pieces, scroll
// bars, check tree cells, combo buttons, progress strips, tree nodes and tab
// backgrounds. Small pieces are drawn pixel by pixel so that they stay crisp.
#include <QTransform>

#include "Art.h"
#include "Paint.h"

namespace artwork {
namespace {

using namespace colour;

// The one-pixel frame colour and the two ends of the field's vertical gradient that checkBox
// paints.
struct BoxLook {
    QColor outline;
    QColor top;
    QColor bottom;
};

const BoxLook kPlainBox{kOutline, QColor(0xE2, 0xE2, 0xE2), QColor(0xFC, 0xFC, 0xFC)};
const BoxLook kHoverBox{kAccent, kAccentLight, QColor(0xF6, 0xF9, 0xFC)};
// The disabled look gives top and bottom one colour, so its field is flat.
const BoxLook kDisabledBox{QColor(0xC4, 0xC4, 0xC4), QColor(0xEC, 0xEC, 0xEC), QColor(0xEC, 0xEC, 0xEC)};
const BoxLook kPartialBox{kOutline, QColor(0xD6, 0xD6, 0xD6), QColor(0xE8, 0xE8, 0xE8)};

// A 13x13 check box at (x, y): a one-pixel frame with cut corners around a
// shaded field.
void checkBox(QPainter& painter, int x, int y, const BoxLook& look) {
    // save() and restore() keep the switched-off antialiasing from reaching the caller's later
    // drawing.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    // 13 = 1 frame pixel + 11 field pixels + 1 frame pixel, so the field at (x + 1, y + 1) fills
    // exactly the inside.
    pixelFrame(painter, QRect(x, y, 13, 13), look.outline);
    verticalGradient(painter, QRectF(x + 1, y + 1, 11, 11), look.top, look.bottom);
    painter.restore();
}

void checkMark(QPainter& painter, int x, int y, const QColor& colour) {
    // The 7-wide box starts 3 pixels in, leaving 3 on the right of the 13-pixel box (3 + 7 + 3).
    tick(painter, QRectF(x + 3, y + 3.5, 7, 6), 2, colour);
}

void radio(QPainter& painter, const QColor& outline, const QColor& top, const QColor& bottom) {
    QLinearGradient gradient(0, 0, 0, 12);
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    painter.setPen(QPen(outline, 1));
    painter.setBrush(gradient);
    // With a 1-wide pen centred on 0.5 and 11.5, the outline covers pixels 0 to 11. That makes a
    // 12-pixel disc whose centre (6, 6) is where radioDot draws.
    painter.drawEllipse(QRectF(0.5, 0.5, 11, 11));
}

void radioDot(QPainter& painter) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(kAccentDark);
    painter.drawEllipse(QPointF(6, 6), 2.6, 2.6);
}

// A header piece 22 pixels high: the field's gradient over a bottom line.
void headerBody(QPainter& painter, int width, const QColor& top, const QColor& bottom) {
    // Rows 0 to 20 take the gradient and row 21 the outline, 22 rows in all.
    verticalGradient(painter, QRectF(0, 0, width, 21), top, bottom);
    painter.fillRect(QRect(0, 21, width, 1), kOutline);
}

void headerSeparator(QPainter& painter, const QColor& top, const QColor& bottom) {
    headerBody(painter, 1, top, bottom);
    // The darker bar overpaints rows 4 to 17, leaving the field's ends above and below it.
    verticalGradient(painter, QRectF(0, 4, 1, 14), QColor(0xC2, 0xC2, 0xC2), QColor(0xAE, 0xAE, 0xAE));
}

void headerRight(QPainter& painter, const QColor& top, const QColor& bottom) {
    headerBody(painter, 2, top, bottom);
    // Column 1 is overpainted for all 22 rows, including the bottom line's pixel there.
    painter.fillRect(QRect(1, 0, 1, 22), kLightLine);
}

// The scroll bar pieces are drawn upright; the horizontal bar's are the same
// drawings with x and y exchanged.
void transposed(QPainter& painter, const DrawFunction& draw) {
    painter.save();
    // This matrix sends (x, y) to (y, x). It is combined with the current transform, so it works
    // in the caller's space, and save/restore drops it afterwards. An Up arrow, pointing to
    // negative y, comes out pointing left.
    painter.setTransform(QTransform(0, 1, 1, 0, 0, 0), true);
    draw(painter);
    painter.restore();
}

void scrollThumb(QPainter& painter) {
    QLinearGradient gradient(1, 0, 14, 0);
    gradient.setColorAt(0, QColor(0xF2, 0xF2, 0xF2));
    gradient.setColorAt(1, QColor(0xD4, 0xD4, 0xD4));
    painter.setPen(QPen(kOutline, 1));
    painter.setBrush(gradient);
    // The outline runs on pixel centres, covering columns 1 to 13 and rows 0 to 14 of the 15-pixel
    // piece.
    painter.drawRoundedRect(QRectF(1.5, 0.5, 12, 14), 3, 3);
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Each groove is a dark row over a light one, at rows 5-6, 7-8 and 9-10; antialiasing is off,
    // so these land on whole pixels.
    for (int y : {5, 7, 9}) {
        painter.fillRect(QRect(5, y, 5, 1), QColor(0x9A, 0x9A, 0x9A));
        painter.fillRect(QRect(5, y + 1, 5, 1), QColor(0xF4, 0xF4, 0xF4));
    }
}

void scrollButton(QPainter& painter, Direction direction) {
    roundedBox(painter, QRectF(0, 0, 15, 15), 3, kOutline, QColor(0xF4, 0xF4, 0xF4), QColor(0xD8, 0xD8, 0xD8));
    // The arrow is centred on the 15x15 box's middle, (7.5, 7.5).
    arrow(painter, QPointF(7.5, 7.5), direction, 7, kGlyph);
}

const QColor kTrack(0xEC, 0xEC, 0xEC);
const QColor kTrackEdge(0xD6, 0xD6, 0xD6);

// A channel piece `length` pixels long with its closed end at the top
// (`closedTop`), the bottom (`closedBottom`), or neither.
void channel(QPainter& painter, int length, bool closedTop, bool closedBottom) {
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Columns 0 and 14 are the edges, and a closed end overpaints row 0 or row length - 1. So
    // channel(6, true, false) is the 6-row top end, channel(1, ...) the 1-row slice in between,
    // and channel(5, false, true) the 5-row bottom end.
    painter.fillRect(QRect(0, 0, 15, length), kTrack);
    painter.fillRect(QRect(0, 0, 1, length), kTrackEdge);
    painter.fillRect(QRect(14, 0, 1, length), kTrackEdge);
    if (closedTop) painter.fillRect(QRect(0, 0, 15, 1), kTrackEdge);
    if (closedBottom) painter.fillRect(QRect(0, length - 1, 15, 1), kTrackEdge);
}

void scrollCross(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Only the top row and the left column take the edge colour in this 14x14 corner.
    painter.fillRect(QRect(0, 0, 14, 14), kTrack);
    painter.fillRect(QRect(0, 0, 14, 1), kTrackEdge);
    painter.fillRect(QRect(0, 0, 1, 14), kTrackEdge);
}

// The check tree's state cells, 16 pixels each: none, unchecked, checked,
// partial; the 65th column stays clear.
void stateCells(QPainter& painter) {
    // Each box starts one pixel into its 16-pixel cell (16 + 1, 32 + 1, 48 + 1). Columns 0 to 15
    // are left blank for the none state, and the last box ends at column 61.
    checkBox(painter, 17, 1, kPlainBox);
    checkBox(painter, 33, 1, kPlainBox);
    checkMark(painter, 33, 1, kTick);
    checkBox(painter, 49, 1, kPartialBox);
    // The partial cell reuses the tick, in grey, on the darker kPartialBox field.
    checkMark(painter, 49, 1, QColor(0x86, 0x86, 0x86));
}

struct ComboLook {
    QColor outline;
    QColor top;
    QColor bottom;
    QColor arrow;
};

void comboButton(QPainter& painter, const ComboLook& look) {
    // A 20x17 box with its down arrow centred at (10, 8.5), the box's middle.
    roundedBox(painter, QRectF(0, 0, 20, 17), 3, look.outline, look.top, look.bottom);
    arrow(painter, QPointF(10, 8.5), Direction::Down, 8, look.arrow);
}

// A capsule 135x10 whose rounded ends lie within 8 columns, so that every
// column from 8 to 126 is the same.
void progressStrip(QPainter& painter, const QColor& outline, const QColor& top, const QColor& middle,
                   const QColor& bottom) {
    QLinearGradient gradient(0, 0, 0, 10);
    gradient.setColorAt(0, top);
    // The middle stop at half height gives a three-band shading, from top through middle to
    // bottom.
    gradient.setColorAt(0.5, middle);
    gradient.setColorAt(1, bottom);
    painter.setPen(QPen(outline, 1));
    painter.setBrush(gradient);
    painter.drawRoundedRect(QRectF(0.5, 0.5, 134, 9), 4.5, 4.5);
}

void computer(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing, false);
    // A 16x16 monitor: the frame covers rows 1 to 11 with the screen gradient inset one pixel, the
    // neck is at rows 12 to 13 and the base at rows 14 to 15.
    painter.fillRect(QRect(1, 1, 14, 11), kDarkOutline);
    verticalGradient(painter, QRectF(2, 2, 12, 9), QColor(0x5F, 0x8F, 0xCB), QColor(0x9C, 0xC0, 0xE8));
    painter.fillRect(QRect(6, 12, 4, 2), QColor(0x8A, 0x8A, 0x8A));
    painter.fillRect(QRect(3, 14, 10, 2), kDarkOutline);
}

void desktop(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing, false);
    // The frame covers rows 1 to 14, the sky gradient rows 2 to 11 and the ground band rows 12 and
    // 13, with a small green patch on row 13. Two 3x3 light squares sit at rows 3 and 7.
    painter.fillRect(QRect(0, 1, 16, 14), kDarkOutline);
    verticalGradient(painter, QRectF(1, 2, 14, 10), QColor(0x3A, 0x8C, 0x9A), QColor(0x7C, 0xC4, 0xC8));
    painter.fillRect(QRect(1, 12, 14, 2), kAccentDark);
    painter.fillRect(QRect(2, 13, 3, 1), QColor(0x8C, 0xC8, 0x6C));
    for (int y : {3, 7}) painter.fillRect(QRect(3, y, 3, 3), QColor(0xF2, 0xF2, 0xF2));
}

}  // namespace

std::vector<Drawing> controlArt() {
    // The lambdas capture these colours by value with [=], so the returned drawings do not refer
    // to this function's locals after it returns.
    const QColor headerTop(0xFA, 0xFA, 0xFA), headerBottom(0xE2, 0xE2, 0xE2);
    const QColor userTop(0xF4, 0xF7, 0xFB), userBottom(0xDC, 0xE4, 0xEE);
    // Each entry pairs a resource id with the function that draws it, and the entries are not in
    // id order. Ids 4052 to 4057 repeat the upright scroll pieces under transposed, so the Up
    // button 4055 points left and the Down button 4056 points right.
    return {
        {4022, [](QPainter& p) { checkBox(p, 0, 0, kPlainBox); }},
        {4023, [](QPainter& p) { checkBox(p, 0, 0, kHoverBox); }},
        {4024, [](QPainter& p) { checkMark(p, 0, 0, kTick); }},
        {4041, [](QPainter& p) { checkBox(p, 0, 0, kDisabledBox); }},
        {4031, radioDot},
        {4033, [](QPainter& p) { radio(p, kAccent, kAccentLight, QColor(0xF6, 0xF9, 0xFC)); }},
        {4034, [](QPainter& p) { radio(p, kOutline, QColor(0xE2, 0xE2, 0xE2), QColor(0xFC, 0xFC, 0xFC)); }},
        {4035, [=](QPainter& p) { headerBody(p, 1, headerTop, headerBottom); }},
        {4036, [=](QPainter& p) { headerSeparator(p, headerTop, headerBottom); }},
        {4037, [=](QPainter& p) { headerRight(p, headerTop, headerBottom); }},
        {4302, [=](QPainter& p) { headerBody(p, 1, userTop, userBottom); }},
        {4303, [=](QPainter& p) { headerSeparator(p, userTop, userBottom); }},
        {4304, [=](QPainter& p) { headerRight(p, userTop, userBottom); }},
        {4045, scrollThumb},
        {4046, [](QPainter& p) { scrollButton(p, Direction::Down); }},
        {4048, [](QPainter& p) { scrollButton(p, Direction::Up); }},
        {4050, [](QPainter& p) { channel(p, 6, true, false); }},
        {4047, [](QPainter& p) { channel(p, 1, false, false); }},
        {4051, [](QPainter& p) { channel(p, 5, false, true); }},
        {4049, scrollCross},
        {4052, [](QPainter& p) { transposed(p, scrollThumb); }},
        {4055, [](QPainter& p) { transposed(p, [](QPainter& q) { scrollButton(q, Direction::Up); }); }},
        {4056, [](QPainter& p) { transposed(p, [](QPainter& q) { scrollButton(q, Direction::Down); }); }},
        {4053, [](QPainter& p) { transposed(p, [](QPainter& q) { channel(q, 6, true, false); }); }},
        {4057, [](QPainter& p) { transposed(p, [](QPainter& q) { channel(q, 1, false, false); }); }},
        {4054, [](QPainter& p) { transposed(p, [](QPainter& q) { channel(q, 5, false, true); }); }},
        {4058, stateCells},
        {4061, [](QPainter& p) { comboButton(p, {kOutline, QColor(0xF4, 0xF4, 0xF4), QColor(0xD6, 0xD6, 0xD6), kGlyph}); }},
        {4064, [](QPainter& p) { comboButton(p, {kDarkOutline, QColor(0xC4, 0xC4, 0xC4), QColor(0xE4, 0xE4, 0xE4), kGlyph}); }},
        {4065, [](QPainter& p) { comboButton(p, {kAccent, kAccentLight, QColor(0xB9, 0xCB, 0xE2), kAccentDark}); }},
        {4063, [](QPainter& p) {
             comboButton(p, {QColor(0xA4, 0xA4, 0xA4), QColor(0xF0, 0xF0, 0xF0), QColor(0xF0, 0xF0, 0xF0),
                             QColor(0xB4, 0xB4, 0xB4)});
         }},
        {4039, [](QPainter& p) {
             progressStrip(p, kAccentDark, QColor(0xB4, 0xCA, 0xE6), kAccent, QColor(0x4F, 0x73, 0x9F));
         }},
        {4040, [](QPainter& p) {
             progressStrip(p, kOutline, QColor(0xE0, 0xE0, 0xE0), QColor(0xEE, 0xEE, 0xEE), QColor(0xF8, 0xF8, 0xF8));
         }},
        {4079, computer},
        {4080, desktop},
        {4491, [](QPainter& p) { verticalGradient(p, QRectF(0, 0, 1, 14), QColor(0xF2, 0xF2, 0xF2), QColor(0xD8, 0xD8, 0xD8)); }},
        {4492, [](QPainter& p) { verticalGradient(p, QRectF(0, 0, 1, 17), QColor(0xFF, 0xFF, 0xFF), QColor(0xF2, 0xF2, 0xF2)); }},
    };
}

}  // namespace artwork
