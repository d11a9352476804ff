/*
 * Compares two message tables in a single merge pass over their id-ordered rows. Each id lands in
 * the new, deleted, marked-read or marked-unread list. Only the non-empty lists are returned, in
 * that fixed order.
 */
#include "platform/mail/oestore/TableChanges.h"

#include "platform/mail/oestore/Store.h"

namespace platform::oestore {

std::vector<TableChange> tableChanges(const MessageTable& before, const MessageTable& after) {
    TableChange added{kNotifyNewMessages, {}};
    TableChange removed{kNotifyDeletedMessages, {}};
    TableChange read{kNotifyMarkedRead, {}};
    TableChange unread{kNotifyMarkedUnread, {}};
    auto old = before.rows.begin();
    auto now = after.rows.begin();
    while (old != before.rows.end() || now != after.rows.end()) {
        // The lesser id is missing from the other table. For example, with before holding 3 and 5
        // and after holding 5 and 7: 3 is removed, 5 only has its unread flag compared, and 7 is
        // added.
        if (now == after.rows.end() || (old != before.rows.end() && old->id < now->id)) {
            removed.ids.push_back((old++)->id);
        } else if (old == before.rows.end() || now->id < old->id) {
            added.ids.push_back((now++)->id);
        } else {
            // A row that keeps its id but toggles kUnreadFlag counts as marked read or marked
            // unread. Other flag changes report nothing.
            bool wasUnread = (old->flags & kUnreadFlag) != 0;
            bool isUnread = (now->flags & kUnreadFlag) != 0;
            if (wasUnread && !isUnread) read.ids.push_back(now->id);
            if (!wasUnread && isUnread) unread.ids.push_back(now->id);
            ++old;
            ++now;
        }
    }
    std::vector<TableChange> changes;
    for (auto* change : {&added, &removed, &read, &unread}) {
        if (!change->ids.empty()) changes.push_back(std::move(*change));
    }
    return changes;
}

}  // namespace platform::oestore
