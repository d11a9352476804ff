#include "OutlookExpressIdentityList.h"

#include <exception>

#include "OpenedKey.h"
#include "platform/errors/LastError.h"

namespace OutlookX {
namespace {

constexpr DWORD kIdChars = 40;

}  // namespace

OutlookExpressIdentityList::OutlookExpressIdentityList(bool skipScanFiles) : SkipScanFiles(skipScanFiles) {
    const OpenedKey identities(HKEY_CURRENT_USER, u"Identities", KEY_ENUMERATE_SUB_KEYS);
    if (!identities.get()) return;
    for (DWORD index = 0;; ++index) {
        char16_t name[kIdChars] = {};
        DWORD size = kIdChars;
        const LONG result = RegEnumKeyExW(identities.get(), index, name, &size, nullptr, nullptr, nullptr, nullptr);
        // A name too long for an identity id is no identity; any other
        // failure (the key deleted meanwhile, say) answers the same for every
        // index, so the walk ends there with what it has.
        if (result == ERROR_MORE_DATA) continue;
        if (result != ERROR_SUCCESS) break;
        try {
            list.push_back(
                std::make_unique<COutlookExpressIdentity>(CString(name, static_cast<int>(size)), SkipScanFiles));
        } catch (const std::exception&) {
            // An identity that cannot be read is none the user can restore into.
        }
    }
}

}  // namespace OutlookX
