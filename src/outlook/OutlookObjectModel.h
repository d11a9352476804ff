#pragma once
// Small reads over Outlook's object model that the copy code and the item
// fingerprints share. A failed object-model call raises _com_error, except
// where said.
#include "platform/mail/outlookom/OutlookInterfaces.h"
#include "platform/text/CString.h"

// A property by name, late bound. Empty when the object has no such property
// or cannot give it; never throws.
_variant_t GetDispatchProperty(IDispatch* object, const char16_t* name);
// The item's object class (43 mail, 26 appointment, 40 contact, 69
// distribution list, ...); -1 when it has none.
long GetItemClass(IDispatch* item);
// The root folder of the default store: the parent of the default Inbox;
// null without a default store.
MAPIFolderPtr GetDefaultStoreRoot(_NameSpace* ns);
// False when the item is no distribution list; else its creation time.
bool GetDistListCreationTime(IDispatch* item, DATE& time);

// The folder's path from the default store's root, its root named first:
// "\\Mailbox\Inbox\Projects". _com_error E_POINTER for a folder outside the
// default store (the walk passes that store's top).
CString GetFolderPathKey(MAPIFolder* folder, _NameSpace* ns);
// The last folder of the collection named exactly `name`; null for none.
MAPIFolderPtr FindSubfolder(_Folders* folders, const _bstr_t& name);
// A new folder in `parent` with the source's name, of the kind of its default
// item type; std::runtime_error "unrecognized folder type" for a type no
// folder kind stands for.
MAPIFolderPtr CreateSubfolder(MAPIFolder* source, MAPIFolder* parent);
