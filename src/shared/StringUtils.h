#pragma once
// Numbers as text, prefix tests, splitting and byte sizes for the UI.
#include <vector>

#include "platform/text/CString.h"

// "%I64i".
CString int64ToString(int64_t value);
// Decimal as the C runtime reads it: leading blanks and a sign accepted,
// reading stops at the first non-digit, 0 when there is no number, values
// out of range clamp to the type's limits.
int64_t toInt64(const CString& text);
int toInt(const CString& text);

// The eight bytes of a double as an integer and back, unchanged (dates kept
// as integers in settings).
int64_t doubleToInt64Bits(double value);
double int64BitsToDouble(int64_t bits);

// Case-sensitive; an empty prefix or suffix matches.
bool startsWith(const CString& text, const CString& prefix);
bool endsWith(const CString& text, const CString& suffix);

// Appends the parts between separators: a leading separator adds no empty
// part, two in a row add an empty part, a trailing one adds a final empty
// part; an empty text adds nothing. "a||b" gives a, "", b; "|a" gives a.
void tokenize(const CString& text, char16_t separator, std::vector<CString>& out);
// Appends n + 1 parts for n separators, empty ones included; an empty text
// adds one empty part.
void splitString(const CString& text, char16_t separator, std::vector<CString>* out);

// "0 B" (or "n/a" for a lower bound), else the size in the largest decimal
// unit it fills at least once, with one decimal, in the language's units and
// decimal point (platform::texts::byteSize); a lower bound gets "+" after the
// number: 2500000000 gives "2.5+ GB".
CString formatByteSize(int64_t size, bool lowerBound);
