#pragma once
// Password checks. The real one asks PAM (service "brimvel", which falls back
// to PAM's "other" when the system has no file of that name); tests install a
// double. Without root PAM can only check the password of the process user.
#include <memory>
#include <string_view>

#include "platform/text/CString.h"
#include "platform/text/WinTypes.h"

namespace platform {

class Authenticator {
public:
    virtual ~Authenticator() = default;
    // ERROR_SUCCESS when the password opens the account and the account may
    // log on; ERROR_INVALID_PASSWORD for a wrong password, ERROR_LOGON_FAILURE
    // for an unknown or refused account, ERROR_FUNCTION_FAILED when the check
    // itself failed. Implementations wipe every copy they make of the password.
    virtual DWORD verify(const CString& user, std::u16string_view password) = 0;
};

std::shared_ptr<Authenticator> authenticator();
// An empty pointer restores the PAM authenticator.
void setAuthenticator(std::shared_ptr<Authenticator> checker);

}  // namespace platform
