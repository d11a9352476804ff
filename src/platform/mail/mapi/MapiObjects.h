#pragma once
// The objects behind MAPI's interfaces, over the store model. They are
// free-threaded (MAPI's objects are); the store's mutex serialises calls.
//
// Fault points, each asked before the call does anything:
//   "MAPI.Logon", "MAPI.Logoff", "MAPI.OpenMsgStore", "MAPI.GetContentsTable",
//   "MAPI.CopyMessages", "MAPI.SetColumns", "MAPI.QueryRows" (MAPI_E_BUSY
//   for n calls is Rule::times(n, MAPI_E_BUSY)), "MAPI.GetProps.ContentCount"
//   (a folder's PR_CONTENT_COUNT), "MAPI.OpenEntry.<entry id as text>" (one
//   message or folder), and per table row "MAPI.Row.NoEntryId" and
//   "MAPI.Row.NoLastModificationTime", which leave that column out of a row.
#include <memory>

#include "platform/mail/mapi/Mapi.h"
#include "platform/mail/pst/MailProfile.h"
#include "platform/mail/pst/PstStore.h"

namespace platform::mapi {

// Whether MAPIInitialize was called in this process.
void setInitialized();
bool initialized();

// A new session on the given profile.
HRESULT newSession(const pst::MailProfile& profile, IMAPISession** session);

// HrValidateIPMSubtree: MAPI_FULL_IPM_TREE makes the missing standard
// folders again.
HRESULT validateIpmSubtree(IMsgStore* store, ULONG flags);

}  // namespace platform::mapi
