#pragma once
// What changed between two versions of a folder's message table, as the
// folder notifications report it: one notification per kind, each listing
// the ids it concerns, so a batch of changes posts each kind at most once.
#include <cstdint>
#include <vector>

#include "platform/mail/oestore/StoreTables.h"
#include "platform/messages/WindowMessages.h"

namespace platform::oestore {

// Posted to a registered window with wParam = the folder's id.
inline constexpr UINT kNotifyNewMessages = WM_USER + 1650;     // 0x0A72
inline constexpr UINT kNotifyDeletedMessages = WM_USER + 1651; // 0x0A73
inline constexpr UINT kNotifyDeletedFolder = WM_USER + 1652;   // 0x0A74
inline constexpr UINT kNotifyMarkedRead = WM_USER + 1653;      // 0x0A75
inline constexpr UINT kNotifyMarkedUnread = WM_USER + 1654;    // 0x0A76

struct TableChange {
    UINT notification = 0;
    std::vector<uint32_t> ids;
    bool operator==(const TableChange&) const = default;
};

// The changes from `before` to `after`, in the order new, deleted, marked
// read, marked unread; kinds without ids are left out. Both tables are in id
// order, as the store keeps them.
std::vector<TableChange> tableChanges(const MessageTable& before, const MessageTable& after);

}  // namespace platform::oestore
