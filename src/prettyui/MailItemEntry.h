#pragma once
// One mail row of the backup list as it travels between the main window, the
// add-item dialog, the wizard's data and the check tree of items to back up,
// and comes back with its path and check mark brought up to date.
#include <string_view>

#include "platform/text/CString.h"

// Which mail item a row is, by the prefix of its special item path.
enum class MailItemKind : int {
    // An entry that stands for no row (a look-up that found none).
    None = 0,
    // A legacy Outlook store ("///97/"); its row's path is passed empty.
    LegacyOutlookStore = 1,
    // Outlook ("///O/").
    Outlook = 2,
    // Outlook Express or Windows Mail ("///E/").
    MailStore = 3,
};

struct MailItemEntry {
    // The row's display text.
    CString name;
    // The row's special item path: "///O/" with the "|"-prefixed Outlook
    // folder paths, "///E/" with the joined mail folder paths, or empty for
    // a legacy store.
    CString path;
    // The row's check mark, 0 or 1.
    int checked = 0;
    // The caller's own value for the row, carried unchanged.
    int listData = 0;
    MailItemKind kind = MailItemKind::None;

    bool operator==(const MailItemEntry&) const = default;
};

// The kind of a row by its item path; None for any other row.
inline MailItemKind MailItemKindOf(const CString& path) {
    const std::u16string_view view = path.view();
    if (view.starts_with(u"///O/")) return MailItemKind::Outlook;
    if (view.starts_with(u"///E/")) return MailItemKind::MailStore;
    if (view.starts_with(u"///97/")) return MailItemKind::LegacyOutlookStore;
    return MailItemKind::None;
}
