/*
 * Checks that a typed property value matches its tag's type, maps text tags to the tag they are
 * stored under, and converts between stored UTC FILETIMEs and the local-time OLE dates the object
 * model uses.
 */
#include "platform/mail/pst/PropValue.h"

bool operator==(const FILETIME& a, const FILETIME& b) {
    return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}

namespace platform::pst {

bool fitsTag(ULONG tag, const PropValue& value) {
    // Each listed type accepts exactly one variant alternative; a type not listed never fits,
    // whatever the value.
    switch (PROP_TYPE(tag)) {
        case PT_SHORT:
            return std::holds_alternative<int16_t>(value);
        case PT_LONG:
            return std::holds_alternative<int32_t>(value);
        case PT_DOUBLE:
        case PT_APPTIME:
            return std::holds_alternative<double>(value);
        case PT_BOOLEAN:
            return std::holds_alternative<bool>(value);
        case PT_I8:
            return std::holds_alternative<int64_t>(value);
        case PT_STRING8:
            return std::holds_alternative<std::string>(value);
        case PT_UNICODE:
            return std::holds_alternative<std::u16string>(value);
        case PT_SYSTIME:
            return std::holds_alternative<FILETIME>(value);
        case PT_BINARY:
            return std::holds_alternative<Binary>(value);
        case PT_MV_BINARY:
            return std::holds_alternative<std::vector<Binary>>(value);
        case PT_MV_UNICODE:
            return std::holds_alternative<std::vector<std::u16string>>(value);
        default:
            return false;
    }
}

ULONG storedTag(ULONG tag) {
    // Only the type half changes: a PT_STRING8 tag becomes the PT_UNICODE tag with the same id,
    // and every other tag passes through unchanged.
    return PROP_TYPE(tag) == PT_STRING8 ? CHANGE_PROP_TYPE(tag, PT_UNICODE) : tag;
}

DATE localOleDate(const std::optional<FILETIME>& utc) {
    FILETIME local;
    SYSTEMTIME fields;
    DATE date = 0;
    // Three conversions in order: UTC to local FILETIME, to calendar fields, to OLE date. A
    // missing input or any failing step gives kNoDate.
    if (!utc || !FileTimeToLocalFileTime(&*utc, &local) || !FileTimeToSystemTime(&local, &fields) ||
        !SystemTimeToVariantTime(&fields, &date))
        return kNoDate;
    return date;
}

std::optional<FILETIME> utcFileTime(DATE local) {
    SYSTEMTIME fields;
    FILETIME wall;
    FILETIME utc;
    // The reverse chain; kNoDate is caught first so "none" never becomes a real time.
    if (local == kNoDate || !VariantTimeToSystemTime(local, &fields) || !SystemTimeToFileTime(&fields, &wall) ||
        !LocalFileTimeToFileTime(&wall, &utc))
        return std::nullopt;
    return utc;
}

}  // namespace platform::pst
