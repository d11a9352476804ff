#pragma once
// The emulated mail client's configuration, kept in the emulated registry in
// the client's own layout: HKCU "Identities" ("Default User ID", "Last User
// ID"), "Identities\<id>" ("Username") and
// "Identities\<id>\Software\Microsoft\Outlook Express\5.0" ("Store Root",
// REG_EXPAND_SZ). Only fixtures and the simulator write it; reading never
// creates a key.
#include <string>

#include "platform/com/Com.h"
#include "platform/text/CString.h"

namespace platform::oestore {

// The client's own folder: <XDG data home>/brimvel/mailclient.
CString mailClientFolder();

// The path of the identity's store key below HKCU.
CString identityStoreKey(const CString& identity);

// The store root of the identity that "Default User ID" names now, with its
// environment strings expanded, and that identity's id. E_FAIL without such
// an identity or "Store Root", and for a root that is not an absolute path
// once expanded (one written on Windows, "C:\...").
HRESULT defaultIdentityStoreRoot(std::string& root, CString* identity = nullptr);

}  // namespace platform::oestore
