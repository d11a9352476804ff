/*
 * Builds the passphrase from the build-time UTF-8 value once and hands out that single copy.
 */
#include "ProfilePassphrase.h"

namespace settings {

const CString& profilePassphrase() {
    static const CString passphrase = CString::fromUtf8(BRIMVEL_PROFILE_PASSPHRASE);
    return passphrase;
}

}  // namespace settings
