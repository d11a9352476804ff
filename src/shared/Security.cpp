/*
 * Security identifiers are handled as raw bytes. Byte 0 is the revision and byte 1 the count of
 * sub-authorities. Bytes 2 to 7 hold a big-endian identifier authority, and 32-bit little-endian
 * sub-authorities follow from offset 8. getTokenUserSid builds such bytes from a token's uid, and
 * sidToString turns them into text.
 */
#include "Security.h"

#include "Paths.h"
#include "platform/files/AccessRights.h"
#include "platform/process/Tokens.h"

namespace {

constexpr size_t kSidHeader = 8;
constexpr BYTE kMaxSubAuthorities = 15;

// Reads sub-authority `index` little-endian; bytes 12 00 00 00 give 18.
DWORD subAuthority(std::span<const BYTE> sid, size_t index) {
    const size_t at = kSidHeader + 4 * index;
    return static_cast<DWORD>(sid[at]) | static_cast<DWORD>(sid[at + 1]) << 8 | static_cast<DWORD>(sid[at + 2]) << 16 |
           static_cast<DWORD>(sid[at + 3]) << 24;
}

}  // namespace

CString sidToString(std::span<const BYTE> sid) {
    // The length is checked against the declared sub-authority count before any sub-authority is
    // read.
    if (sid.size() < kSidHeader || sid[0] != 1 || sid[1] > kMaxSubAuthorities ||
        sid.size() < kSidHeader + 4 * size_t{sid[1]})
        return CString();
    CString text = FormatString(u"S-%lu-", static_cast<ULONG>(sid[0]));
    const std::span<const BYTE> authority = sid.subspan(2, 6);
    // With the top two bytes zero, the authority fits in 32 bits and prints in decimal; bytes 00
    // 00 00 00 00 05 give "5".
    if (authority[0] == 0 && authority[1] == 0) {
        const ULONG value = static_cast<ULONG>(authority[2]) << 24 | static_cast<ULONG>(authority[3]) << 16 |
                            static_cast<ULONG>(authority[4]) << 8 | authority[5];
        text += FormatString(u"%lu", value);
    } else {
        text += u"0x";
        for (const BYTE byte : authority) text += FormatString(u"%02hx", static_cast<unsigned>(byte));
    }
    for (size_t i = 0; i < sid[1]; ++i) text += FormatString(u"-%lu", subAuthority(sid, i));
    return text;
}

std::vector<BYTE> getTokenUserSid(HANDLE token) {
    platform::Account account;
    if (!platform::tokenAccount(token, account)) return {};
    // S-1-22-1-<uid>: revision 1, two sub-authorities, authority 22.
    std::vector<BYTE> sid = {1, 2, 0, 0, 0, 0, 0, 22, 1, 0, 0, 0};
    // The uid is appended low byte first, matching subAuthority: uid 1000 becomes E8 03 00 00 and
    // prints as "S-1-22-1-1000".
    for (int shift = 0; shift < 32; shift += 8) sid.push_back(static_cast<BYTE>(account.uid >> shift));
    return sid;
}

CString getTokenUserSidString(HANDLE token) {
    return sidToString(getTokenUserSid(token));
}

void grantEveryoneFullAccess(const CString& path) {
    platform::grantFullAccess(Util::ToSystemPath(path));
}
