#pragma once
// Moving an old program file out of the way of its replacement.
#include <optional>

#include "AssistStrings.h"
#include "platform/text/WinTypes.h"

namespace assist {

// Renames an existing file to "<path>.old" (never over an existing one) and
// deletes that where it can; then, when the strings are there, closes the
// running instance. A missing file does nothing at all.
void KickOldFile(const CString& path, const std::optional<AssistStrings>& strings, DWORD closeBoundMs);

}  // namespace assist
