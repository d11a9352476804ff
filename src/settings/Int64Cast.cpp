/*
 * Narrows a 64-bit value to 32 bits. When the upper half is positive it throws bad_int64_cast with
 * a message cut to 255 characters.
 */
#include "Int64Cast.h"

#include "platform/text/CString.h"

namespace settings::details {

uint32_t int64_cast(int64_t value, const char* targetName) {
    if ((value >> 32) > 0) {
        const CString text = FormatString(u"Can't convert int64 value (%I64d) to %S", value, targetName);
        throw bad_int64_cast(text.Left(255).toUtf8());
    }
    return static_cast<uint32_t>(value);
}

}  // namespace settings::details
