#include "ShlMenu.h"

#include <chrono>
#include <optional>

#include "ProxyAsyncBrimvelObject.h"
#include "ProxyWorker.h"
#include "platform/files/Folders.h"
#include "platform/process/OsProfile.h"
#include "platform/text/Utf.h"

// After the platform headers: GLib defines TRUE and FALSE as macros.
#include <glib.h>

namespace shellext {

namespace {

// Windows 95, 98 and NT 4.0 drew plain text items; later shells owner-drawn
// ones. The shell's own version counts as new enough: there is no older
// shell to ask.
bool classicShell() {
    OSVERSIONINFOW info;
    info.dwOSVersionInfoSize = kOsVersionInfoSize;
    if (!GetVersionExW(&info)) return false;
    return info.dwMajorVersion <= 4 && info.dwMinorVersion <= 51;
}

// The local path of one listed file as UTF-16, or nothing when it has none
// or it is not UTF-8 (the program could not name it).
std::optional<std::u16string> readName(IDataObject* data, UINT index) {
    const UINT length = data->GetFilePath(index, nullptr, 0);
    if (length == 0) return std::nullopt;
    std::string path(static_cast<size_t>(length) + 1, '\0');
    if (data->GetFilePath(index, path.data(), length + 1) != length) return std::nullopt;
    path.resize(length);
    if (!g_utf8_validate_len(path.data(), path.size(), nullptr)) return std::nullopt;
    return platform::utf8ToUtf16(path);
}

// The user's own applications folder stands for the Start Menu.
std::u16string startMenuFolder() {
    return platform::folders::dataHome().str() + u"/applications";
}

CComPtr<IBrimvelObject> newProxy(Deadline deadline = Deadline::max()) {
    CComPtr<IBrimvelObject> proxy;
    proxy.Attach(new ProxyAsyncBrimvelObject(deadline));
    return proxy;
}

}  // namespace

CShlMenu::CShlMenu() : classicMode_(classicShell()) {}

HRESULT CShlMenu::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (iid == IID_IUnknown || iid == IID_IShellExtInit)
        *object = static_cast<IShellExtInit*>(this);
    else if (iid == IID_IContextMenu || iid == IID_IContextMenu2 || iid == IID_IContextMenu3)
        *object = static_cast<IContextMenu3*>(this);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

ULONG CShlMenu::Release() {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
}

HRESULT CShlMenu::Initialize(const ITEMIDLIST*, IDataObject* data, HKEY__*) {
    try {
        // Only starts the program early, without waiting: the menu waits for
        // it when it is built, within its own deadline.
        PrimeProxyWorker(0);
        UINT count = 0;
        if (!data || FAILED(data->GetFileCount(&count))) return E_INVALIDARG;
        selection_.clear();
        for (UINT i = 0; i < count; ++i)
            if (std::optional<std::u16string> name = readName(data, i)) selection_.push_back(std::move(*name));
        if (!selection_.empty() && selection_.front() == startMenuFolder()) return E_FAIL;
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT CShlMenu::QueryContextMenu(IContextMenuTarget* menu, UINT index, UINT firstId, UINT lastId, UINT flags) {
    if ((flags & CMF_DEFAULTONLY) || static_cast<int64_t>(lastId) - static_cast<int64_t>(firstId) < 2) return 1;
    if (!menu) return E_INVALIDARG;
    try {
        addOffset_ = backupOffset_ = removeOffset_ = -1;
        // One deadline for the whole menu, however many files are selected:
        // the file manager waits for it on its main thread.
        const Deadline deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(proxyWorkerTimes().menuDeadlineMs);
        // The priming Initialize started may still run.
        if (!WaitProxyWorkerReady(BoundUntil(deadline)) || !PrimeProxyWorker(BoundUntil(deadline))) return E_FAIL;
        const CComPtr<IBrimvelObject> proxy = newProxy(deadline);
        // The texts first: without them there is no menu, whatever the
        // program says of the files.
        if (!fetchTexts(proxy)) return 0;
        askAboutSelection(proxy);
        return insertItems(menu, index, firstId);
    } catch (...) {
        return E_FAIL;
    }
}

void CShlMenu::askAboutSelection(IBrimvelObject* server) {
    showRemove_ = false;
    showAdd_ = false;
    for (const std::u16string& name : selection_) {
        _bstr_t path(name.c_str());
        LONG status = 0;
        VARIANT_BOOL listed = VARIANT_TRUE;
        // Past the deadline, or once a call got no answer, the files left
        // are of unknown state: any of them may be stored, or not listed.
        if (FAILED(server->GetItemBackupStatus(path.GetBSTR(), 0, &status)) ||
            FAILED(server->ItemExists(path.GetBSTR(), &listed))) {
            showRemove_ = showAdd_ = true;
            return;
        }
        if (status != 0) showRemove_ = true;
        if (listed == VARIANT_FALSE) showAdd_ = true;
    }
}

bool CShlMenu::fetchTexts(IBrimvelObject* server) {
    const auto fetch = [server](const char16_t* key, std::u16string& text) {
        _bstr_t id(key);
        BSTR fetched = nullptr;
        if (FAILED(server->GetDictionaryMessage(id.GetBSTR(), &fetched))) return false;
        _bstr_t owned;
        owned.Attach(fetched);
        text = owned ? std::u16string(owned) : std::u16string();
        return true;
    };
    return fetch(u"MsgContextMenuAddToList", addText_) && fetch(u"MsgContextMenuRemoveFromBackup", removeText_) &&
           fetch(u"MsgContextMenuBackup", backupText_);
}

HRESULT CShlMenu::insertItems(IContextMenuTarget* menu, UINT index, UINT firstId) {
    int inserted = 0;
    // Classic items follow one another from the given index; owner-drawn
    // ones each go to the top, so the menu reads add, backup, remove.
    const auto insert = [&](const std::u16string& text, int& offset) {
        const UINT position = classicMode_ ? index + static_cast<UINT>(inserted) : 0;
        const UINT itemFlags = classicMode_ ? 0 : IContextMenuTarget::kOwnerDraw;
        if (!menu->InsertItem(position, itemFlags, firstId + static_cast<UINT>(inserted), text.c_str())) return false;
        offset = inserted++;
        return true;
    };
    if (showRemove_ && !insert(removeText_, removeOffset_)) return E_FAIL;
    if (!insert(backupText_, backupOffset_)) return E_FAIL;
    if (showAdd_ && !insert(addText_, addOffset_)) return E_FAIL;
    return inserted;
}

HRESULT CShlMenu::InvokeCommand(CMINVOKECOMMANDINFO* info) {
    if (!info) return E_INVALIDARG;
    const auto verb = reinterpret_cast<uintptr_t>(info->lpVerb);
    if ((verb >> 16) != 0) return E_INVALIDARG;
    try {
        if (!PrimeProxyWorker(proxyWorkerTimes().boundMs)) return E_FAIL;
        const CComPtr<IBrimvelObject> proxy = newProxy();
        return runCommand(proxy, static_cast<int>(verb));
    } catch (...) {
        return E_FAIL;
    }
}

std::u16string CShlMenu::joinedSelection() const {
    std::u16string joined;
    for (const std::u16string& name : selection_) {
        // Inside the joined text it would split into other names and act on
        // them; the program refuses it when it is added alone.
        if (name.find(u'|') != std::u16string::npos) continue;
        joined += u'|';
        joined += name;
    }
    return joined;
}

HRESULT CShlMenu::runCommand(IBrimvelObject* server, int offset) {
    HRESULT result = S_OK;
    if (offset == backupOffset_ || offset == removeOffset_) {
        const std::u16string joined = joinedSelection();
        if (joined.empty()) return S_OK;
        _bstr_t text(joined.c_str());
        result =
            offset == backupOffset_ ? server->MakeBackup(text.GetBSTR()) : server->RemoveBackupItem(text.GetBSTR());
    } else if (offset == addOffset_) {
        for (const std::u16string& name : selection_) {
            _bstr_t path(name.c_str());
            result = server->AddBackupItem(path.GetBSTR());
            if (FAILED(result)) break;
        }
    }
    return FAILED(result) ? E_FAIL : S_OK;
}

HRESULT CShlMenu::GetCommandString(uintptr_t, UINT, UINT*, char*, UINT) {
    return S_OK;
}

HRESULT CShlMenu::HandleMenuMsg(UINT message, MenuWParam wParam, MenuLParam lParam) {
    MenuLResult own = 0;
    return OnMenuMessage(message, wParam, lParam, &own);
}

HRESULT CShlMenu::HandleMenuMsg2(UINT message, MenuWParam wParam, MenuLParam lParam, MenuLResult* result) {
    MenuLResult own = 0;
    return OnMenuMessage(message, wParam, lParam, result ? result : &own);
}

HRESULT CShlMenu::OnMenuMessage(UINT, MenuWParam, MenuLParam, MenuLResult*) {
    return S_OK;
}

HRESULT CShlMenu::Create(REFIID iid, void** object) {
    CShlMenu* made = new CShlMenu();
    const HRESULT result = made->QueryInterface(iid, object);
    made->Release();
    return result;
}

void InstallShlMenu() {
    CShellExtensionModule::instance().setClassCreator(CLSID_ShlMenu, &CShlMenu::Create);
}

}  // namespace shellext
