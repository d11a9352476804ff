#pragma once
// A short value standing for an Outlook item: a date of the item and a CRC-32
// of a few of its properties. A restore compares the fingerprints of the
// items a destination folder holds with those of the items to copy, so that
// an item already there is not copied twice. Fingerprints are never stored.
#include <cstdint>

#include "platform/mail/outlookom/OutlookInterfaces.h"

struct ItemFingerprint {
    DATE time = 0;
    uint32_t checksum = 0;

    bool operator==(const ItemFingerprint&) const = default;
    bool operator<(const ItemFingerprint& other) const {
        return time < other.time || (time == other.time && checksum < other.checksum);
    }
};

// The fingerprint of an item of the interface's type; false when the item is
// of another type. Specialised for _AppointmentItem, _ContactItem,
// _DistListItem, _DocumentItem, _JournalItem, _MailItem, _NoteItem,
// _PostItem, _RemoteItem, _ReportItem, _TaskItem and _TaskRequestItem.
template <class Item>
bool TryMakeItemHashBS(IDispatch* item, ItemFingerprint& out);

// By the item's class, else by trying each type in turn; std::runtime_error
// "cannot hash item" for an item of no type above (a meeting request, for
// instance).
ItemFingerprint& MakeItemHash(ItemFingerprint& out, IDispatch* item);
