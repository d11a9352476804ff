#include "OutlookObjectModel.h"

#include <string>

#include "platform/LocaleDates.h"

_variant_t GetDispatchProperty(IDispatch* object, const char16_t* name) {
    _variant_t value;
    if (!object) return value;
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
    value = result;
    VariantClear(&result);
    return value;
}

long GetItemClass(IDispatch* item) {
    const _variant_t value = GetDispatchProperty(item, u"Class");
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
