#pragma once
// The program's automation interface as the extension calls it: the nine
// methods in dispatch order. Strings are BSTRs the caller owns; a text result
// is a new BSTR the caller frees.
#include "ShellExtensionIds.h"
#include "platform/com/ComVariant.h"

class IBrimvelObject : public IUnknown {
public:
    virtual HRESULT AddBackupItem(BSTR path) = 0;
    virtual HRESULT MakeBackup(BSTR path) = 0;
    virtual HRESULT GetDictionaryMessage(BSTR id, BSTR* res) = 0;
    virtual HRESULT GetItemBackupStatus(BSTR path, LONG fileAttr, LONG* res) = 0;
    virtual HRESULT RemoveBackupItem(BSTR path) = 0;
    virtual HRESULT ItemExists(BSTR path, VARIANT_BOOL* res) = 0;
    virtual HRESULT GetUseOverlayIcons(VARIANT_BOOL* bVal) = 0;
    virtual HRESULT GetStartProhibited(VARIANT_BOOL* bVal) = 0;
    virtual HRESULT ShowBackupWizard(BSTR path) = 0;
};

template <>
struct platform::com::InterfaceId<IBrimvelObject> {
    static constexpr IID value = shellext::IID_IBrimvelObject;
};
