#pragma once
// The file manager's question to an overlay identifier: does this item show
// the identifier's overlay, and which image is it.
#include "platform/com/Com.h"

inline constexpr DWORD ISIOI_ICONFILE = 0x00000001;
inline constexpr DWORD ISIOI_ICONINDEX = 0x00000002;

inline constexpr IID IID_IShellIconOverlayIdentifier{
    0x0C6C4200, 0xC589, 0x11D0, {0x99, 0x9A, 0x00, 0xC0, 0x4F, 0xD6, 0x55, 0xE1}};

class IShellIconOverlayIdentifier : public IUnknown {
public:
    // S_OK when the item shows this overlay, S_FALSE when it does not.
    virtual HRESULT IsMemberOf(LPCWSTR path, DWORD attributes) = 0;
    // The image file of the overlay (into a buffer of `size` characters),
    // the index of the image in it and which of the two are meaningful.
    virtual HRESULT GetOverlayInfo(LPWSTR iconFile, int size, int* index, DWORD* flags) = 0;
    // Which overlay wins when several match, 0 the highest.
    virtual HRESULT GetPriority(int* priority) = 0;
};

template <>
struct platform::com::InterfaceId<IShellIconOverlayIdentifier> {
    static constexpr IID value = IID_IShellIconOverlayIdentifier;
};
