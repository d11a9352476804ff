#pragma once
// Where the mail client keeps its accounts: for Outlook Express a registry
// key of the account manager per identity (the plain key below HKCU for the
// default identity when it has none of its own), for Windows Mail the
// ".oeaccount" files below its folder. The accounts items back these up and
// the account monitors watch them.
#include "platform/registry/Registry.h"
#include "platform/text/CString.h"

namespace OutlookX {

// The key below HKCU: the plain account manager key with `root`, else the
// identity's own.
CString GetAccountsKeyPath(const CString& identity, bool root);
// The key opened for reading, or for reading and writing unless `readOnly`.
// A missing key is made when `create` is set. Null when it is not had; the
// last registry result goes to `error` when one is given.
HKEY OpenAccountsKey(const CString& identity, bool root, bool create, bool readOnly, LONG* error = nullptr);
// Windows Mail's folder below the mail client's own. Computed at each call,
// so it follows the data folder and threads share nothing.
CString GetWindowsMailFolder();

}  // namespace OutlookX
