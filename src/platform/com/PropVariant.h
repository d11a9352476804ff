#pragma once
// PROPVARIANT for the 8-bit strings the mail facades return.
#include "platform/com/ComVariant.h"

inline constexpr VARTYPE VT_LPSTR = 30;

struct PROPVARIANT {
    VARTYPE vt = VT_EMPTY;
    WORD wReserved1 = 0;
    WORD wReserved2 = 0;
    WORD wReserved3 = 0;
    union {
        char* pszVal = nullptr;
        LONG lVal;
    };
};

// A copy of `text` (and a terminator) the way PropVariantClear frees it;
// null when memory is short.
char* propVariantString(const char* text, size_t length);
// Frees what the value holds and leaves it VT_EMPTY; DISP_E_BADVARTYPE for a
// kind this layer does not know (the value is left as it is).
HRESULT PropVariantClear(PROPVARIANT* value);
