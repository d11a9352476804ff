#pragma once
// One message of the copy-hook mailslot: the file manager's copy hook tells
// the program where a dragged placeholder folder was dropped. Qt-free, so the
// shell extension builds its messages from the same definition.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/text/CString.h"

namespace platform {

class CopyHookDropMessage {
public:
    // The reader's buffer: longer datagrams are never read.
    static constexpr size_t kReaderBufferSize = 1560;
    // A destination of this many code units gets two more zero bytes.
    static constexpr int kPaddedLength = 212;
    // The placeholder folder whose copy the hook reports.
    static constexpr std::u16string_view kPlaceholderName = u"auxfold";

    // The bytes for `destination`: its UTF-16LE code units, a zero code unit,
    // and two zero bytes more for a destination of kPaddedLength units.
    static std::string encode(const CString& destination);

    // The text of a received message, up to its first zero code unit (the
    // whole message without one). Nothing for a message no copy hook sends:
    // one longer than kReaderBufferSize or of odd length.
    static std::optional<CString> text(std::string_view bytes);

    // The folder a placeholder was dropped into: `text` without its final
    // "/auxfold" (empty for the root). Nothing unless `text` is an absolute
    // path ending in it.
    static std::optional<CString> dropFolder(const CString& text);
};

// The program's mailslot socket: "copyhook" in the runtime folder.
CString copyHookMailslotPath();

}  // namespace platform
