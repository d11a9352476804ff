#pragma once
// The program's own letterforms for the pictures that carry text (the
// wordmark, step numbers, the message box's "?" and "!"). Pictures must come
// out the same on every machine, so they use no font. Units: cap height 10,
// top at y 0, baseline at y 10.
#include <QPainterPath>
#include <QString>

namespace artwork {

inline constexpr qreal kGlyphHeight = 10;

// The filled shape of `text` set from x 0 with `gap` units between letters
// and strokes `weight` units wide; `width` receives the width of the centre
// lines. Characters without a form are skipped.
QPainterPath textPath(const QString& text, qreal gap, qreal weight, qreal* width = nullptr);

}  // namespace artwork
