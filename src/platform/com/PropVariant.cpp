/*
 * Allocates and frees the 8-bit strings a PROPVARIANT holds, with malloc and free on both sides.
 */
#include "platform/com/PropVariant.h"

#include <stdlib.h>
#include <string.h>

char* propVariantString(const char* text, size_t length) {
    // The extra byte is for the terminator; exactly `length` bytes are copied, so the text need
    // not be terminated.
    char* copy = static_cast<char*>(malloc(length + 1));
    if (!copy) return nullptr;
    memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

HRESULT PropVariantClear(PROPVARIANT* value) {
    if (!value) return E_INVALIDARG;
    switch (value->vt) {
        case VT_EMPTY:
        case VT_I4:
            break;
        case VT_LPSTR:
            free(value->pszVal);
            break;
        default:
            return DISP_E_BADVARTYPE;
    }
    *value = PROPVARIANT{};
    return S_OK;
}
