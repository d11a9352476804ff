#pragma once
// The file manager's question to a copy hook before it copies, moves,
// renames or deletes a folder: may the operation go on? The interface keeps
// the shell's id; the paths come as the OS spells them.
#include "platform/com/Com.h"
#include "platform/messages/MessageBoxService.h"
#include "platform/messages/WindowHook.h"

// The operation asked about.
inline constexpr UINT FO_MOVE = 0x0001;
inline constexpr UINT FO_COPY = 0x0002;
inline constexpr UINT FO_DELETE = 0x0003;
inline constexpr UINT FO_RENAME = 0x0004;

inline constexpr IID IID_IShellCopyHookW{0x000214FC, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

class ICopyHookW : public IUnknown {
public:
    // IDYES lets the operation on `source` go on, IDNO skips this folder
    // (IDCANCEL would end the whole operation). The paths are bytes, usually
    // UTF-8; `destination` is null where the operation has none.
    virtual UINT CopyCallback(HWND window, UINT operation, UINT flags, const char* source, DWORD sourceAttributes,
                              const char* destination, DWORD destinationAttributes) = 0;
};

template <>
struct platform::com::InterfaceId<ICopyHookW> {
    static constexpr IID value = IID_IShellCopyHookW;
};
