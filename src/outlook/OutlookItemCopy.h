#pragma once
// One item copied into a destination folder through the object model, unless
// an earlier backup stored it and it has not changed since. The source item
// stays where it is. Object-model failures raise _com_error.
#include "platform/mail/outlookom/OutlookInterfaces.h"

namespace Outlook {
class MSOutlookFolderItem;
}

// False when the item is not of the interface's type; else true, copied or
// skipped. An item is skipped when both its times are at or before
// `boundary` and `record` is null or holds its entry id. A copied item
// raises `newestTime` to its times, and its entry id goes into `record` once
// the copy is in the destination. Instantiated for _AppointmentItem,
// _DistListItem, _DocumentItem, _JournalItem, _NoteItem, _PostItem,
// _RemoteItem, _ReportItem, _TaskItem and _TaskRequestItem.
template <class Item>
bool TryCopyItem(IDispatch* item, MAPIFolder* destination, DATE boundary, DATE& newestTime, _NameSpace* ns,
                 Outlook::MSOutlookFolderItem* record);
// A flagged mail loses its flag on the way (the copy is made unflagged); the
// copy in the destination is flagged again and saved. The source is never
// saved.
template <>
bool TryCopyItem<_MailItem>(IDispatch* item, MAPIFolder* destination, DATE boundary, DATE& newestTime, _NameSpace* ns,
                            Outlook::MSOutlookFolderItem* record);

// A contact is copied without its birthday and anniversary, which are put
// back on the copy in the destination; the yearly events Outlook makes in the
// default calendar when that copy is saved are deleted for good. False when
// the item is no contact.
bool TryCopyContact(IDispatch* item, MAPIFolder* destination, DATE boundary, DATE& newestTime, _NameSpace* ns,
                    Outlook::MSOutlookFolderItem* record);
