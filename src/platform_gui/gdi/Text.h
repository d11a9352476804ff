#pragma once
// Text in the DC's font, text colour and background mode. The text cell of a
// line is its advance wide and ascent + descent high; in OPAQUE mode the cell
// is filled with the background colour first. Glyphs are drawn by Qt with
// grey anti-aliasing only and blended into the colour bytes (the fourth byte
// stays as it was); into a monochrome bitmap each blended pixel becomes the
// nearer of black and white.
#include "GdiTypes.h"

// The cell's top-left corner at (x, y).
BOOL TextOutW(HDC dc, int x, int y, LPCWSTR text, int count);
// Lines of `text` (count -1: up to its terminating 0) in `rect`:
// DT_LEFT/CENTER/RIGHT; with DT_SINGLELINE (the text is one line, line breaks
// included) also DT_TOP/VCENTER/BOTTOM, else lines break at CR LF, LF or CR
// and stack from the top; with DT_WORDBREAK a line too wide for the
// rectangle also breaks between words. Unless DT_NOPREFIX, "&&" shows "&" and a lone "&"
// is dropped. DT_END_ELLIPSIS ends a line too wide for the rectangle with
// "..." within its width. Unless DT_NOCLIP, nothing is drawn outside the
// rectangle. DT_CALCRECT draws nothing and sets the rectangle's right and
// bottom to fit the text. Returns the text's height, or with DT_VCENTER or
// DT_BOTTOM the offset of its bottom from the rectangle's top; 0 on failure.
int DrawTextW(HDC dc, LPCWSTR text, int count, LPRECT rect, UINT format);
BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, SIZE* size);
BOOL GetTextMetricsW(HDC dc, TEXTMETRICW* metrics);
