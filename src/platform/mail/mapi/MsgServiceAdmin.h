#pragma once
// A profile's message services (IMsgServiceAdmin) and the rows the session's
// stores table shows for them. The personal-folders providers are "MSUPST MS"
// (format 23), "MSPST MS" (format 14 only) and "INTERSTOR" (format 23); a new
// service is a profile section at once, its store file only once configured.
//
// Fault points, each asked before the call does anything: "MAPI.AdminServices",
// "MAPI.CreateMsgService", "MAPI.ConfigureMsgService", "MAPI.DeleteMsgService",
// and "MAPI.Provider.<service name>" (that provider is missing).
#include <optional>
#include <string>
#include <vector>

#include "platform/mail/mapi/Mapi.h"
#include "platform/mail/mapi/MapiTable.h"
#include "platform/mail/pst/MailProfile.h"
#include "platform/text/CString.h"

namespace platform::mapi {

IMsgServiceAdmin* newServiceAdmin(const pst::MailProfile& profile);

// One row per personal-folders service, configured or not, keyed by its UID.
std::vector<FeedRow> storeRows(const pst::MailProfile& profile);

// The service's store file; nothing before it is configured.
std::optional<CString> storePath(const pst::MailService& service);
std::optional<std::u16string> displayName(const pst::MailService& service);

}  // namespace platform::mapi
