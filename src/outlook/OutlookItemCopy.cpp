#include "outlook/OutlookItemCopy.h"

#include <cmath>
#include <string>
#include <vector>

#include "MSOutlookFolderItem.h"
#include "outlook/OutlookData.h"
#include "platform/mail/pst/PropValue.h"
#include "shared/Trace.h"

namespace {

constexpr LONG kFlagged = 1;

// True when the item is stored and has not changed since; else raises
// `newestTime` to its times.
template <class Typed>
bool unchangedSince(const Typed& item, DATE boundary, DATE& newestTime, const Outlook::MSOutlookFolderItem* record,
                    const _bstr_t& id) {
    const DATE lastModified = item->GetLastModificationTime();
    const DATE created = item->GetCreationTime();
    if (lastModified <= boundary && created <= boundary && (!record || record->HasItem(id))) return true;
    if (lastModified > newestTime) newestTime = lastModified;
    if (created > newestTime) newestTime = created;
    return false;
}

// The copy moved into the destination; null when no copy of the type came.
template <class Item>
_com_ptr_t<Item> copyInto(const _com_ptr_t<Item>& item, MAPIFolder* destination) {
    const _com_ptr_t<Item> copy(item->Copy());
    if (!copy) return nullptr;
    return _com_ptr_t<Item>(copy->Move(destination));
}

std::u16string textOf(const _bstr_t& text) {
    const char16_t* units = text;
    return units ? std::u16string(units, text.length()) : std::u16string();
}

// Whether the item is a contact with one of the entry ids.
bool isContactOf(const IDispatchPtr& item, const std::vector<std::u16string>& ids) {
    const _ContactItemPtr contact(item);
    if (!contact) return false;
    const std::u16string id = textOf(contact->GetEntryID());
    for (const std::u16string& wanted : ids)
        if (id == wanted) return true;
    return false;
}

bool linksTo(const _AppointmentItemPtr& event, const std::vector<std::u16string>& ids) {
    const LinksPtr links = event->GetLinks();
    for (LONG i = 1, n = links->GetCount(); i <= n; ++i)
        if (isContactOf(links->Item(_variant_t(i))->GetItem(), ids)) return true;
    return false;
}

// Deletes for good the first yearly all-day event of the date's day in the
// default calendar that is linked to a contact with one of the ids; once is
// not enough, it would stay in Deleted Items.
void deleteContactEvent(_NameSpace* ns, DATE date, const std::vector<std::u16string>& ids) {
    constexpr DATE kMinute = 1.0 / 1440;
    constexpr LONG kYearly = 5;
    const _NameSpacePtr space(ns);
    // The event takes the whole day, whatever time of day the date has.
    const DATE day = std::floor(date);
    const std::u16string filter = u"[AllDayEvent] = True AND [Start] > '" +
                                  textOf(FormatFilterDate(day - kMinute).GetString()) + u"' AND [End] < '" +
                                  textOf(FormatFilterDate(day + 1 + kMinute).GetString()) + u"'";
    const _ItemsPtr events = space->GetDefaultFolder(olFolderCalendar)->GetItems()->Restrict(filter.c_str());
    for (LONG i = 1, n = events->GetCount(); i <= n; ++i) {
        const _AppointmentItemPtr event(events->Item(_variant_t(i)));
        if (!event || event->GetRecurrencePattern()->GetRecurrenceType() != kYearly || !linksTo(event, ids)) continue;
        const _bstr_t eventId = event->GetEntryID();
        event->Delete();
        _AppointmentItemPtr(space->GetItemFromID(eventId))->Delete();
        return;
    }
}

}  // namespace

template <class Item>
bool TryCopyItem(IDispatch* item, MAPIFolder* destination, DATE boundary, DATE& newestTime, _NameSpace*,
                 Outlook::MSOutlookFolderItem* record) {
    const _com_ptr_t<Item> typed(item);
    if (!typed) return false;
    const _bstr_t id = typed->GetEntryID();
    if (unchangedSince(typed, boundary, newestTime, record, id)) return true;
    // An id in the record stands for a stored item: it goes in only once the
    // copy is in the destination.
    if (copyInto(typed, destination) && record) record->AddItem(id);
    return true;
}

template <>
bool TryCopyItem<_MailItem>(IDispatch* item, MAPIFolder* destination, DATE boundary, DATE& newestTime, _NameSpace* ns,
                            Outlook::MSOutlookFolderItem* record) {
    const _MailItemPtr mail(item);
    if (!mail) return false;
    const _bstr_t id = mail->GetEntryID();
    if (unchangedSince(mail, boundary, newestTime, record, id)) return true;
    const LONG status = mail->GetFlagStatus();
    trace(u"[ TryCopyItem ] FLAG STATUS : %d", status);
    if (status != kFlagged) {
        if (copyInto(mail, destination) && record) record->AddItem(id);
        return true;
    }
    // Only the object's copy loses the flag: the source is not saved.
    mail->PutFlagStatus(0);
    const _MailItemPtr copy(mail->Copy());
    if (!copy) return true;
    const _MailItemPtr moved(copy->Move(destination));
    const _MailItemPtr fresh(_NameSpacePtr(ns)->GetItemFromID(moved->GetEntryID()));
    if (fresh) {
        fresh->PutFlagStatus(kFlagged);
        fresh->Save();
    }
    if (record) record->AddItem(id);
    return true;
}

template bool TryCopyItem<_AppointmentItem>(IDispatch*, MAPIFolder*, DATE, DATE&, _NameSpace*,
                                            Outlook::MSOutlookFolderItem*);
template bool TryCopyItem<_DistListItem>(IDispatch*, MAPIFolder*, DATE, DATE&, _NameSpace*,
                                         Outlook::MSOutlookFolderItem*);
template bool TryCopyItem<_DocumentItem>(IDispatch*, MAPIFolder*, DATE, DATE&, _NameSpace*,
                                         Outlook::MSOutlookFolderItem*);
template bool TryCopyItem<_JournalItem>(IDispatch*, MAPIFolder*, DATE, DATE&, _NameSpace*,
                                        Outlook::MSOutlookFolderItem*);
template bool TryCopyItem<_NoteItem>(IDispatch*, MAPIFolder*, DATE, DATE&, _NameSpace*, Outlook::MSOutlookFolderItem*);
template bool TryCopyItem<_PostItem>(IDispatch*, MAPIFolder*, DATE, DATE&, _NameSpace*, Outlook::MSOutlookFolderItem*);
template bool TryCopyItem<_RemoteItem>(IDispatch*, MAPIFolder*, DATE, DATE&, _NameSpace*,
                                       Outlook::MSOutlookFolderItem*);
template bool TryCopyItem<_ReportItem>(IDispatch*, MAPIFolder*, DATE, DATE&, _NameSpace*,
                                       Outlook::MSOutlookFolderItem*);
template bool TryCopyItem<_TaskItem>(IDispatch*, MAPIFolder*, DATE, DATE&, _NameSpace*, Outlook::MSOutlookFolderItem*);
template bool TryCopyItem<_TaskRequestItem>(IDispatch*, MAPIFolder*, DATE, DATE&, _NameSpace*,
                                            Outlook::MSOutlookFolderItem*);

bool TryCopyContact(IDispatch* item, MAPIFolder* destination, DATE boundary, DATE& newestTime, _NameSpace* ns,
                    Outlook::MSOutlookFolderItem* record) {
    const _ContactItemPtr contact(item);
    if (!contact) return false;
    const _bstr_t id = contact->GetEntryID();
    if (unchangedSince(contact, boundary, newestTime, record, id)) return true;
    const DATE birthday = contact->GetBirthday();
    const DATE anniversary = contact->GetAnniversary();
    contact->PutBirthday(platform::pst::kNoDate);
    contact->PutAnniversary(platform::pst::kNoDate);
    const _ContactItemPtr copy(contact->Copy());
    if (!copy) return true;
    // The copy's id before it moves: the event may be linked to either.
    const std::u16string copyId = textOf(copy->GetEntryID());
    const _ContactItemPtr moved(copy->Move(destination));
    moved->PutBirthday(birthday);
    moved->PutAnniversary(anniversary);
    moved->Save();
    // The source's own events are the user's: only those of the copy go.
    const std::vector<std::u16string> ids{copyId, textOf(moved->GetEntryID())};
    for (const DATE date : {birthday, anniversary})
        if (date != platform::pst::kNoDate) deleteContactEvent(ns, date, ids);
    if (record) record->AddItem(id);
    return true;
}
