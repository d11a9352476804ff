#pragma once
// How property values and texts lie in a store file's columns: text as
// UTF-16LE bytes (so lone surrogates survive), times as FILETIME ticks,
// multi-valued values as a u32 count and then a u32 length and the bytes of
// each value. Damage found while reading throws MAPI_E_CORRUPT_STORE.
#include <string>
#include <string_view>

#include "platform/mail/pst/PropValue.h"
#include "platform/mail/pst/SqliteDatabase.h"

namespace platform::pst {

[[noreturn]] void corruptStore();

std::string bytesOf(std::u16string_view text);
std::u16string textOf(std::string_view bytes);

// Binds `value` to `index`, keeping bytes in `storage` until the statement ran.
void bindValue(Statement& s, int index, const PropValue& value, std::string& storage);
// The value of a stored tag from a column.
PropValue decodeValue(ULONG tag, const Statement& s, int column);
// The value as the tag asks for it: PT_STRING8 gets the stored text as UTF-8.
PropValue served(ULONG tag, PropValue stored);

}  // namespace platform::pst
