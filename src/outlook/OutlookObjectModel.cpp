/*
 * Reads properties and folders through Outlook's object model for the copy code.
 * GetDispatchProperty resolves a name to a DISPID and calls a property get, returning an empty
 * variant on any failure; GetItemClass builds on it. GetDefaultStoreRoot anchors GetFolderPathKey,
 * which climbs parents to that root and joins the names. FindSubfolder and CreateSubfolder look up
 * or mirror a folder under a parent.
 */
#include "OutlookObjectModel.h"

#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/text/LocaleDates.h"

_variant_t GetDispatchProperty(IDispatch* object, const char16_t* name) {
    _variant_t value;
    if (!object) return value;
    // Copied into a writable buffer because GetIDsOfNames takes non-const name pointers.
    std::u16string text(name);
    LPOLESTR names[] = {text.data()};
    DISPID id = 0;
    if (FAILED(object->GetIDsOfNames(GUID_NULL, names, 1, LOCALE_SYSTEM_DEFAULT, &id))) return value;
    DISPPARAMS none;
    VARIANT result;
    VariantInit(&result);
    if (FAILED(object->Invoke(id, GUID_NULL, LOCALE_SYSTEM_DEFAULT, DISPATCH_PROPERTYGET, &none, &result, nullptr,
                              nullptr))) {
        VariantClear(&result);
        return value;
    }
    // The _variant_t takes its own copy, so the original is cleared right after.
    value = result;
    VariantClear(&result);
    return value;
}

long GetItemClass(IDispatch* item) {
    const _variant_t value = GetDispatchProperty(item, u"Class");
    // Only 4-byte integer variants count; any other type, including the empty variant of a failed
    // read, gives -1.
    switch (value.vt) {
        case VT_I4:
            return value.lVal;
        case VT_INT:
            return value.intVal;
        default:
            return -1;
    }
}

MAPIFolderPtr GetDefaultStoreRoot(_NameSpace* ns) {
    // The store's root is found through the Inbox; without a default Inbox there is no root.
    const MAPIFolderPtr inbox = ns->GetDefaultFolder(olFolderInbox);
    if (!inbox) return nullptr;
    return MAPIFolderPtr(inbox->GetParent());
}

bool GetDistListCreationTime(IDispatch* item, DATE& time) {
    const _DistListItemPtr list(item);
    if (!list) return false;
    time = list->GetCreationTime();
    return true;
}

namespace {

std::u16string textOf(const _bstr_t& text) {
    const char16_t* units = text;
    return units ? std::u16string(units, text.length()) : std::u16string();
}

}  // namespace

CString GetFolderPathKey(MAPIFolder* folder, _NameSpace* ns) {
    const MAPIFolderPtr root = GetDefaultStoreRoot(ns);
    const std::u16string rootId = textOf(root->GetEntryID());
    std::vector<std::u16string> names;
    // Above a store's top folder is the namespace, which is no folder: the
    // walk then stops on a null folder with E_POINTER.
    for (MAPIFolderPtr walked(folder); textOf(walked->GetEntryID()) != rootId;
         walked = MAPIFolderPtr(walked->GetParent()))
        names.push_back(textOf(walked->GetName()));
    // The literal is two backslashes, so the example yields "\\Mailbox\Inbox\Projects" once the
    // names are appended in reverse.
    std::u16string key = u"\\\\" + textOf(root->GetName());
    for (auto name = names.rbegin(); name != names.rend(); ++name) {
        key += u'\\';
        key += *name;
    }
    return CString(key.c_str());
}

MAPIFolderPtr FindSubfolder(_Folders* folders, const _bstr_t& name) {
    MAPIFolderPtr found;
    const std::u16string wanted = textOf(name);
    // The loop does not stop at a match, so among equally named folders the last one wins; the
    // comparison is exact and case sensitive.
    for (MAPIFolderPtr folder = folders->GetFirst(); folder; folder = folders->GetNext())
        if (textOf(folder->GetName()) == wanted) found = folder;
    return found;
}

MAPIFolderPtr CreateSubfolder(MAPIFolder* source, MAPIFolder* parent) {
    // By default item type: mail, appointment, contact, task, journal, note.
    constexpr INT kKinds[] = {olFolderInbox, olFolderCalendar, olFolderContacts,
                              olFolderTasks, olFolderJournal,  olFolderNotes};
    // The default item type indexes kKinds: type 2 gives a contacts folder, and types below 0 or
    // above 5 throw.
    const long type = source->GetDefaultItemType();
    if (type < 0 || type >= static_cast<long>(std::size(kKinds))) throw std::runtime_error("unrecognized folder type");
    return parent->GetFolders()->Add(source->GetName(), _variant_t(kKinds[type], VT_INT));
}
