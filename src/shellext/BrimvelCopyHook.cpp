#include "BrimvelCopyHook.h"

#include <string>

#include "ShellExtensionIds.h"
#include "ShellOverlayIconHandler.h"
#include "platform/shell/CopyHookDropMessage.h"
#include "platform/shell/CopyHookWriter.h"
#include "platform/text/Utf.h"

namespace shellext {

namespace {

// The placeholder folder beside the loaded library; empty when the library's
// folder is unknown, so that no source matches.
std::string placeholderPath() {
    const std::string folder = FindExtensionFolder();
    if (folder.empty()) return {};
    return folder + platform::utf16ToUtf8(platform::CopyHookDropMessage::kPlaceholderName);
}

}  // namespace

HRESULT CBrimvelCopyHook::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    if (iid != IID_IUnknown && iid != IID_IShellCopyHookW) {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    *object = static_cast<ICopyHookW*>(this);
    return S_OK;
}

ULONG CBrimvelCopyHook::Release() {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
}

UINT CBrimvelCopyHook::CopyCallback(HWND, UINT, UINT, const char* source, DWORD, const char* destination, DWORD) {
    // File names are exact on Linux: a placeholder spelt in another case is
    // another folder, which the user may copy like any other.
    bool placeholder = false;
    try {
        const std::string path = placeholderPath();
        placeholder = source && !path.empty() && path == source;
        // Whether the program heard it or not, the empty placeholder must
        // not be copied.
        if (placeholder) platform::sendCopyHookDrop(CString::fromUtf8(destination ? destination : ""));
    } catch (...) {
        // Nothing may reach the file manager; the answer stands as decided.
    }
    return placeholder ? IDNO : IDYES;
}

HRESULT CBrimvelCopyHook::Create(REFIID iid, void** object) {
    CBrimvelCopyHook* made = new CBrimvelCopyHook();
    const HRESULT result = made->QueryInterface(iid, object);
    made->Release();
    return result;
}

void InstallBrimvelCopyHook() {
    CShellExtensionModule::instance().setClassCreator(CLSID_BrimvelCopyHook, &CBrimvelCopyHook::Create);
}

}  // namespace shellext
