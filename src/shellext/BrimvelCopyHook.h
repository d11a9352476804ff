#pragma once
// The folder copy hook. A drag out of the program's storage view offers the
// file manager the empty placeholder folder "auxfold" beside this library;
// when the file manager is about to copy it, the hook tells the program
// where it was dropped, through the copy-hook mailslot, and refuses the
// operation, so the placeholder itself never lands anywhere. The program
// then restores the dragged items into that folder.
#include <atomic>

#include "ShellExtensionModule.h"
#include "platform/shell/ShellCopyHook.h"

namespace shellext {

class CBrimvelCopyHook final : public ICopyHookW, private ModuleLock {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override { return ++references_; }
    ULONG Release() override;

    // IDYES for every folder but the placeholder. For the placeholder, one
    // drop message naming `destination` (none counts as "") and IDNO, also
    // when no program listens. Whatever the operation, flags or attributes.
    UINT CopyCallback(HWND window, UINT operation, UINT flags, const char* source, DWORD sourceAttributes,
                      const char* destination, DWORD destinationAttributes) override;

    static HRESULT Create(REFIID iid, void** object);

private:
    ~CBrimvelCopyHook() override = default;

    std::atomic<ULONG> references_{1};
};

// Hands the module how copy hooks are made.
void InstallBrimvelCopyHook();

}  // namespace shellext
