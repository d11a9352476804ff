/*
 * Builds and parses copy-hook mailslot messages. encode writes a destination as UTF-16LE with a
 * zero terminator. text reads the code units back, up to the first zero. dropFolder strips the
 * trailing placeholder name from an absolute path.
 */
#include "platform/shell/CopyHookDropMessage.h"

#include "platform/files/Folders.h"

namespace platform {

std::string CopyHookDropMessage::encode(const CString& destination) {
    std::string bytes;
    // For example, "/a" becomes 2F 00 61 00 00 00, six bytes. The reserve also covers the padded
    // case.
    bytes.reserve(2 * static_cast<size_t>(destination.GetLength()) + 4);
    for (const char16_t unit : destination.view()) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    bytes.append(2, '\0');
    // Only an exact length of kPaddedLength gets the extra pair.
    if (destination.GetLength() == kPaddedLength) bytes.append(2, '\0');
    return bytes;
}

std::optional<CString> CopyHookDropMessage::text(std::string_view bytes) {
    if (bytes.size() > kReaderBufferSize || bytes.size() % 2 != 0) return std::nullopt;
    std::u16string units;
    for (size_t at = 0; at < bytes.size(); at += 2) {
        // Little-endian pairs; an odd size was already rejected, so bytes[at + 1] exists.
        const auto unit = static_cast<char16_t>(static_cast<unsigned char>(bytes[at]) |
                                                (static_cast<unsigned char>(bytes[at + 1]) << 8));
        if (unit == 0) break;
        units.push_back(unit);
    }
    return CString(std::move(units));
}

std::optional<CString> CopyHookDropMessage::dropFolder(const CString& text) {
    const std::u16string_view path = text.view();
    // The suffix is "/auxfold", 8 units. "/home/auxfold" gives "/home", and "/auxfold" gives the
    // empty string.
    const size_t suffix = kPlaceholderName.size() + 1;
    if (path.size() < suffix || path.front() != u'/') return std::nullopt;
    const std::u16string_view tail = path.substr(path.size() - suffix);
    if (tail.front() != u'/' || tail.substr(1) != kPlaceholderName) return std::nullopt;
    return CString(path.substr(0, path.size() - suffix));
}

CString copyHookMailslotPath() { return folders::runtime() + u"/copyhook"; }

}  // namespace platform
