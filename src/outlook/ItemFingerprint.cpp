/*
 * Computes item fingerprints. Each TryMakeItemHashBS specialisation views the IDispatch as one
 * item interface and, when that works, sets a time and a CRC-32 over a fixed list of properties in
 * a fixed order. MakeItemHash takes the specialisation for the item's class from kVariants, or for
 * a class not listed tries each entry in table order until one succeeds. The Crc helper fixes the
 * byte layout, so the same property values give the same checksum on any host.
 */
#include "outlook/ItemFingerprint.h"

#include <cryptopp/crc.h>

#include <array>
#include <cstring>
#include <stdexcept>

#include "OutlookObjectModel.h"
#include "shared/Trace.h"

namespace {

// Dates go in as the bytes of the little-endian double, text as its UTF-16
// code units, low byte first, without a terminator.
class Crc {
public:
    // The double's bit pattern is emitted low byte first whatever the host's byte order: bits
    // 0x0102030405060708 feed 08 07 06 05 04 03 02 01.
    void add(DATE date) {
        uint64_t bits = 0;
        std::memcpy(&bits, &date, sizeof bits);
        std::array<CryptoPP::byte, 8> bytes{};
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<CryptoPP::byte>(bits >> (8 * i));
        crc_.Update(bytes.data(), bytes.size());
    }
    void add(const _bstr_t& text) {
        const char16_t* units = text;
        // Each code unit gives two bytes, low first: "Ab" feeds 41 00 62 00. An empty text feeds
        // nothing.
        for (UINT i = 0; i < text.length(); ++i) {
            const CryptoPP::byte bytes[] = {static_cast<CryptoPP::byte>(units[i] & 0xFF),
                                            static_cast<CryptoPP::byte>(units[i] >> 8)};
            crc_.Update(bytes, 2);
        }
    }
    uint32_t value() {
        // The four digest bytes are put together low byte first into the returned value.
        std::array<CryptoPP::byte, CryptoPP::CRC32::DIGESTSIZE> digest{};
        crc_.Final(digest.data());
        return static_cast<uint32_t>(digest[0]) | static_cast<uint32_t>(digest[1]) << 8 |
               static_cast<uint32_t>(digest[2]) << 16 | static_cast<uint32_t>(digest[3]) << 24;
    }

private:
    CryptoPP::CRC32 crc_;
};

// `feed` sets the time and feeds the CRC from the typed item.
template <class Item, class Feed>
bool fingerprintAs(IDispatch* item, ItemFingerprint& out, Feed feed) {
    const _com_ptr_t<Item> typed(item);
    // An item that does not expose the interface leaves `out` untouched and gives false.
    if (!typed) return false;
    Crc crc;
    feed(typed, out.time, crc);
    out.checksum = crc.value();
    return true;
}

// The types whose fingerprint is their creation time and subject.
template <class Item>
bool fingerprintBySubject(IDispatch* item, ItemFingerprint& out, const char16_t* typeName) {
    trace(u"TryMakeItemHashBS: %S", typeName);
    return fingerprintAs<Item>(item, out, [](const _com_ptr_t<Item>& typed, DATE& time, Crc& crc) {
        time = typed->GetCreationTime();
        crc.add(typed->GetSubject());
    });
}

// Mail and posts: creation time; sent, received and subject.
template <class Item>
bool fingerprintAsMessage(IDispatch* item, ItemFingerprint& out) {
    // Sent and received dates go in before the subject, so two messages differing only in send
    // time get different checksums.
    return fingerprintAs<Item>(item, out, [](const _com_ptr_t<Item>& typed, DATE& time, Crc& crc) {
        time = typed->GetCreationTime();
        crc.add(typed->GetSentOn());
        crc.add(typed->GetReceivedTime());
        crc.add(typed->GetSubject());
    });
}

}  // namespace

template <>
bool TryMakeItemHashBS<_AppointmentItem>(IDispatch* item, ItemFingerprint& out) {
    // Creation time; the CRC covers start, end and subject in that order.
    return fingerprintAs<_AppointmentItem>(item, out, [](const _AppointmentItemPtr& typed, DATE& time, Crc& crc) {
        time = typed->GetCreationTime();
        crc.add(typed->GetStart());
        crc.add(typed->GetEnd());
        crc.add(typed->GetSubject());
    });
}

template <>
bool TryMakeItemHashBS<_ContactItem>(IDispatch* item, ItemFingerprint& out) {
    // Creation time; the CRC covers the full name and the first e-mail address.
    return fingerprintAs<_ContactItem>(item, out, [](const _ContactItemPtr& typed, DATE& time, Crc& crc) {
        time = typed->GetCreationTime();
        crc.add(typed->GetFullName());
        crc.add(typed->GetEmail1Address());
    });
}

template <>
bool TryMakeItemHashBS<_DistListItem>(IDispatch* item, ItemFingerprint& out) {
    DATE created = 0;
    // Only the creation time is used and the checksum is 0, so two lists created at the same time
    // share a fingerprint.
    if (!GetDistListCreationTime(item, created)) return false;
    out.time = created;
    out.checksum = 0;
    return true;
}

template <>
bool TryMakeItemHashBS<_DocumentItem>(IDispatch* item, ItemFingerprint& out) {
    return fingerprintBySubject<_DocumentItem>(item, out, u"_DocumentItemPtr");
}

template <>
bool TryMakeItemHashBS<_JournalItem>(IDispatch* item, ItemFingerprint& out) {
    return fingerprintBySubject<_JournalItem>(item, out, u"_JournalItemPtr");
}

template <>
bool TryMakeItemHashBS<_MailItem>(IDispatch* item, ItemFingerprint& out) {
    return fingerprintAsMessage<_MailItem>(item, out);
}

template <>
bool TryMakeItemHashBS<_NoteItem>(IDispatch* item, ItemFingerprint& out) {
    return fingerprintBySubject<_NoteItem>(item, out, u"_NoteItemPtr");
}

template <>
bool TryMakeItemHashBS<_PostItem>(IDispatch* item, ItemFingerprint& out) {
    return fingerprintAsMessage<_PostItem>(item, out);
}

template <>
bool TryMakeItemHashBS<_RemoteItem>(IDispatch* item, ItemFingerprint& out) {
    return fingerprintBySubject<_RemoteItem>(item, out, u"_RemoteItemPtr");
}

template <>
bool TryMakeItemHashBS<_ReportItem>(IDispatch* item, ItemFingerprint& out) {
    return fingerprintBySubject<_ReportItem>(item, out, u"_ReportItemPtr");
}

template <>
bool TryMakeItemHashBS<_TaskItem>(IDispatch* item, ItemFingerprint& out) {
    // The time is the start date, not the creation time; the CRC covers due date, completion date,
    // card data and subject.
    return fingerprintAs<_TaskItem>(item, out, [](const _TaskItemPtr& typed, DATE& time, Crc& crc) {
        time = typed->GetStartDate();
        crc.add(typed->GetDueDate());
        crc.add(typed->GetDateCompleted());
        crc.add(typed->GetCardData());
        crc.add(typed->GetSubject());
    });
}

// A task request is told apart like the subject-only types: without it, a
// second restore would bring every task request again.
template <>
bool TryMakeItemHashBS<_TaskRequestItem>(IDispatch* item, ItemFingerprint& out) {
    return fingerprintBySubject<_TaskRequestItem>(item, out, u"_TaskRequestItemPtr");
}

namespace {

using Variant = bool (*)(IDispatch*, ItemFingerprint&);

// Pairs an item class value with the specialisation for that class.
struct ClassVariant {
    long itemClass;
    Variant variant;
};

// In the order an item of an unlisted class tries them.
constexpr ClassVariant kVariants[] = {
    {olReport, TryMakeItemHashBS<_ReportItem>},
    {olMail, TryMakeItemHashBS<_MailItem>},
    {olPost, TryMakeItemHashBS<_PostItem>},
    {olDocument, TryMakeItemHashBS<_DocumentItem>},
    {olNote, TryMakeItemHashBS<_NoteItem>},
    {olRemote, TryMakeItemHashBS<_RemoteItem>},
    {olJournal, TryMakeItemHashBS<_JournalItem>},
    {olContact, TryMakeItemHashBS<_ContactItem>},
    {olAppointment, TryMakeItemHashBS<_AppointmentItem>},
    {olTask, TryMakeItemHashBS<_TaskItem>},
    {olDistributionList, TryMakeItemHashBS<_DistListItem>},
    {olTaskRequest, TryMakeItemHashBS<_TaskRequestItem>},
};

}  // namespace

ItemFingerprint& MakeItemHash(ItemFingerprint& out, IDispatch* item) {
    // Cleared first, so nothing from an earlier call survives; a failed try leaves it cleared too.
    out = {};
    const long itemClass = GetItemClass(item);
    for (const ClassVariant& entry : kVariants)
        if (entry.itemClass == itemClass) {
            if (!entry.variant(item, out)) throw std::runtime_error("cannot hash item");
            return out;
        }
    // For an unlisted class the first entry that succeeds wins, so an item exposing several
    // interfaces gets the earliest listed one's fingerprint.
    for (const ClassVariant& entry : kVariants)
        if (entry.variant(item, out)) return out;
    throw std::runtime_error("cannot hash item");
}
