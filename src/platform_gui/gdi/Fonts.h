#pragma once
// Fonts: LOGFONT descriptions realised as Qt fonts. Pixel sizes never depend
// on the screen: a negative height is the character (em) size in pixels, a
// positive one the cell height (ascent + descent), 0 gives 11 pixels. Weights
// 1-1000 map to Qt's weights of the same scale (0 is normal). Glyphs are drawn
// with grey anti-aliasing only. Tahoma comes from the fonts-wine files, Arial
// resolves to Liberation Sans, and other scripts (CJK, Thai) fall back through
// fontconfig.
#include <QFont>
#include <utility>

#include "CGdiObject.h"
#include "platform/text/CString.h"

namespace platform::gui {

// Registers Tahoma (its regular face, from fonts-wine; Qt emboldens it) with
// Qt and makes Arial resolve to Liberation Sans (fonts-liberation2). Call once
// on the UI thread after the QApplication exists; later calls repeat the
// first's result. False when a font file or Liberation Sans is missing (the
// fonts then fall back).
bool installFonts();

// The Qt font that draws `font`.
QFont qtFont(const LOGFONTW& font);

// The rows the ink of `text` covers in `font`, from the top of its cell (the
// font's own ascent and descent) down, the last row included. The glyphs of
// a fallback face, such as Thai vowel and tone marks, reach beyond the cell.
std::pair<int, int> inkRows(const LOGFONTW& font, const CString& text);

// The font of the face at tenths of a point (CFont::CreatePointFont), made on
// first use and kept, like every other font asked for, for the process's life;
// null when it cannot be made.
CFont* pointFont(const CString& faceName, int pointTenths);

}  // namespace platform::gui
