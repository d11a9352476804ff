#pragma once
// The mail client's identities, as it keeps them under HKCU "Identities":
// one subkey per identity, named by its id, with the user name in
// "Username"; "Default User ID" and "Last User ID" beside them. A value
// counts only as REG_SZ or REG_EXPAND_SZ (not expanded) ending in a null and
// within 255 characters for ids, 1024 for user names, the null included.
#include <map>
#include <memory>
#include <vector>

#include "platform/text/CString.h"
#include "shared/OEFolderPath.h"

namespace OutlookX {

// Ids and user names pairwise, in the registry's subkey order; identities
// whose user name cannot be read are left out. False when none is listed.
bool EnumIdentities(std::vector<CString>& ids, std::vector<CString>& userNames);
// The identity "Default User ID" names and its user name; false when either
// cannot be read or the id is empty.
bool GetDefaultIdentity(CString& id, CString& userName);
// "Last User ID", or empty when it cannot be read.
CString GetLastUserId();

using IdentityMap = std::shared_ptr<std::map<CString, CString, CString_LessNoCase>>;
// User name to id (`byName`) or id to user name; the first identity listed
// wins a key that differs from another only in case. Empty when the
// identities cannot be listed.
IdentityMap MakeIdentityMap(bool byName);

}  // namespace OutlookX
