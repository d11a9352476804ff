/*
 * Translates a message key to the one naming Windows Mail when the system is Vista or later, by a
 * linear search of a fixed table of Outlook Express and Windows Mail key pairs; a key with no pair
 * passes through.
 */
#include "MailClientMessageId.h"

#include <array>
#include <utility>

#include "WindowsVersion.h"

CString MapMessageIdForMailClient(const CString& key) {
    static constexpr std::array<std::pair<const char16_t*, const char16_t*>, 7> kTwins = {{
        {u"MsgCloseOutlookExpress", u"MsgCloseWindowsMail"},
        {u"MsgIdentities", u"MsgIdentitiesWindowsMail"},
        {u"MsgIdentitiesText", u"MsgIdentitiesTextWindowsMail"},
        {u"MsgOutlookExpressAccountsItemName", u"MsgWindowsMailAccountsItemName"},
        {u"MsgOutlookExpressFolders", u"MsgWindowsMailFolders"},
        {u"MsgOutlookExpressOverwriteConfirmation", u"MsgWindowsMailOverwriteConfirmation"},
        {u"MsgSkipScheduledOExpressBackup", u"MsgSkipScheduledWindowsMailBackup"},
    }};
    if (!isVistaOrLater()) return key;
    // The comparison is exact, so a key that differs only in case is not mapped.
    for (const auto& [outlookExpress, windowsMail] : kTwins)
        if (key == outlookExpress) return windowsMail;
    return key;
}
