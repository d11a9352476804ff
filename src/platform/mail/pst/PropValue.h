#pragma once
// Typed property values of the store model and the one turn between stored
// times (UTC FILETIME) and the object model's local-time OLE dates.
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/mail/pst/EntryId.h"
#include "platform/mail/pst/MapiTags.h"
#include "platform/time/OleDate.h"

// Beside FILETIME itself, so that comparing property values finds it.
bool operator==(const FILETIME& a, const FILETIME& b);

namespace platform::pst {

// One alternative per property type: PT_SHORT int16_t, PT_LONG int32_t,
// PT_DOUBLE and PT_APPTIME double, PT_BOOLEAN bool, PT_I8 int64_t,
// PT_STRING8 std::string (UTF-8), PT_UNICODE std::u16string, PT_SYSTIME
// FILETIME (UTC), PT_BINARY Binary, PT_MV_BINARY std::vector<Binary>,
// PT_MV_UNICODE std::vector<std::u16string>.
using PropValue = std::variant<int16_t, int32_t, double, bool, int64_t, std::string, std::u16string, FILETIME, Binary,
                               std::vector<Binary>, std::vector<std::u16string>>;

// Properties by tag. Text is kept under its PT_UNICODE tag.
using PropertyBag = std::map<ULONG, PropValue>;

// Whether `value` is the alternative of the tag's type.
bool fitsTag(ULONG tag, const PropValue& value);
// The tag under which a property is stored: PT_STRING8 becomes PT_UNICODE.
ULONG storedTag(ULONG tag);

// The object model's date for "none" (1 January 4501).
inline constexpr DATE kNoDate = 949998.0;

// The local-time OLE date of a stored time; kNoDate when there is none or it
// cannot be turned.
DATE localOleDate(const std::optional<FILETIME>& utc);
// The stored time of a local-time OLE date; nothing for kNoDate and for dates
// outside FILETIME's range.
std::optional<FILETIME> utcFileTime(DATE local);

}  // namespace platform::pst
