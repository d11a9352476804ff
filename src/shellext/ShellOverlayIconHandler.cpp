/*
 * Answers the file manager's overlay questions for the two identifier classes. IsMemberOf resets
 * the freeze event, turns the path into a BSTR, and asks the program either over the process's
 * shared connection or through a worker proxy, chosen by the platform version. answerFor then
 * checks that overlays are on and compares the item's status with the class's match status.
 * GetOverlayInfo names an icon file in the library's own folder, and InstallOverlayIconHandlers
 * registers both creators with the module.
 */
#include "ShellOverlayIconHandler.h"

#include <dlfcn.h>
#include <stdlib.h>

#include <algorithm>
#include <memory>

#include "BrimvelServer.h"
#include "ProxyAsyncBrimvelObject.h"
#include "ProxyWorker.h"
#include "platform/process/Event.h"
#include "platform/process/OsProfile.h"
#include "platform/text/Utf.h"

namespace shellext {

namespace {

// Made signalled by the first query of the process and held until it ends:
// the program only opens it, so while no file manager asked anything it
// makes no redraw requests at all.
HANDLE refreshFreezeEvent() {
    // The event is manual-reset and made signalled, and the static is set up only once even when
    // the first queries race.
    static const HANDLE event = CreateEventW(nullptr, TRUE, TRUE, u"BrimvelRefreshFreeze");
    return event;
}

// Resets the event for the life of one query. Concurrent queries share it:
// it is signalled again as soon as any one of them ends.
class RefreshFreeze {
public:
    RefreshFreeze() : event_(refreshFreezeEvent()) { ResetEvent(event_); }
    ~RefreshFreeze() { SetEvent(event_); }
    RefreshFreeze(const RefreshFreeze&) = delete;
    RefreshFreeze& operator=(const RefreshFreeze&) = delete;

private:
    HANDLE event_;
};

struct ReleaseServer {
    void operator()(IBrimvelObject* server) const { server->Release(); }
};
using ServerRef = std::unique_ptr<IBrimvelObject, ReleaseServer>;

}  // namespace

bool OverlaysEnabled(IBrimvelObject* server) {
    // The starting values mean "off" and "prohibited", so a call that succeeds without writing its
    // answer still shows no overlays.
    VARIANT_BOOL useOverlays = VARIANT_FALSE;
    VARIANT_BOOL prohibited = VARIANT_TRUE;
    if (FAILED(server->GetUseOverlayIcons(&useOverlays))) return false;
    if (FAILED(server->GetStartProhibited(&prohibited))) return false;
    return useOverlays != VARIANT_FALSE && prohibited == VARIANT_FALSE;
}

std::string FindExtensionFolder() {
    Dl_info info{};
    // The address of a function of this file finds the library that holds it, not the host
    // program. realpath follows links, so "/ext/lib.so" linked to "/opt/b/lib.so" gives "/opt/b/".
    if (!dladdr(reinterpret_cast<void*>(&FindExtensionFolder), &info) || !info.dli_fname) return {};
    char* real = realpath(info.dli_fname, nullptr);
    if (!real) return {};
    std::string path = real;
    free(real);
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

HRESULT CShellOverlayIconHandlerBase::IsMemberOf(LPCWSTR path, DWORD attributes) {
    if (!path) return S_FALSE;
    // The event is reset before the question is asked and set again on every way out, exceptions
    // included.
    RefreshFreeze freeze;
    try {
        _bstr_t name(path);
        // The low byte of the version is the major version: above 5 the query goes straight to the
        // shared connection, otherwise it goes through the worker.
        const bool direct = (GetVersion() & 0xFF) > 5;
        return direct ? askDirectly(name.GetBSTR(), attributes) : askThroughWorker(name.GetBSTR(), attributes);
    } catch (...) {
        // Any exception, from the conversion or from the query, shows no overlay instead of
        // failing the file manager's call.
        return S_FALSE;
    }
}

HRESULT CShellOverlayIconHandlerBase::askDirectly(BSTR path, DWORD attributes) {
    // One connection for all queries of the process, each call bounded like
    // the worker's: an absent or hung program must not hold the file
    // manager's threads for every item of a folder.
    IBrimvelObject* connected = nullptr;
    if (FAILED(SharedBrimvelServer(static_cast<int>(proxyWorkerTimes().boundMs), &connected)) || !connected)
        return S_FALSE;
    // Releases the reference handed out by SharedBrimvelServer on every way out of answerFor.
    const ServerRef server(connected);
    return answerFor(server.get(), path, attributes);
}

HRESULT CShellOverlayIconHandlerBase::askThroughWorker(BSTR path, DWORD attributes) {
    if (!PrimeProxyWorker(proxyWorkerTimes().boundMs)) return S_FALSE;
    const ServerRef proxy(new ProxyAsyncBrimvelObject());
    return answerFor(proxy.get(), path, attributes);
}

HRESULT CShellOverlayIconHandlerBase::answerFor(IBrimvelObject* server, BSTR path, DWORD attributes) {
    if (!OverlaysEnabled(server)) return S_FALSE;
    LONG status = 0;
    if (FAILED(server->GetItemBackupStatus(path, static_cast<LONG>(attributes), &status))) return S_FALSE;
    // Status 1 matches only the first class and status 2 only the second; any other status, 0
    // included, shows neither overlay.
    return status == GetMatchStatus() ? S_OK : S_FALSE;
}

HRESULT CShellOverlayIconHandlerBase::GetOverlayInfo(LPWSTR iconFile, int size, int* index, DWORD* flags) {
    try {
        const std::string folder = FindExtensionFolder();
        if (folder.empty() || !iconFile || !index || !flags) return S_OK;
        const std::u16string file = platform::utf8ToUtf16(folder + (UseSecondIcon() ? "Overlay2.ico" : "Overlay.ico"));
        // size counts characters including the terminator, so a 40-character path needs at least
        // 41. A shorter buffer or a negative size leaves every output unwritten.
        if (size < 0 || file.size() + 1 > static_cast<size_t>(size)) return S_OK;
        std::copy(file.begin(), file.end(), iconFile);
        iconFile[file.size()] = u'\0';
        *index = 0;
        *flags = ISIOI_ICONFILE;
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT CShellOverlayIconHandlerBase::GetPriority(int* priority) {
    if (!priority) return E_POINTER;
    *priority = 0;
    return S_OK;
}

HRESULT OverlayIdentifierObject::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    if (iid != IID_IUnknown && iid != IID_IShellIconOverlayIdentifier) {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    *object = static_cast<IShellIconOverlayIdentifier*>(this);
    return S_OK;
}

ULONG OverlayIdentifierObject::Release() {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
}

namespace {

template <class Object>
HRESULT createObject(REFIID iid, void** object) {
    // A failed new throws, which the factory turns into E_OUTOFMEMORY. The object starts with one
    // reference; QueryInterface adds the caller's and Release drops the first, so an object whose
    // interface is refused is deleted again.
    Object* made = new Object();
    const HRESULT result = made->QueryInterface(iid, object);
    made->Release();
    return result;
}

}  // namespace

HRESULT CShellOverlayIconHandler::Create(REFIID iid, void** object) {
    return createObject<CShellOverlayIconHandler>(iid, object);
}

HRESULT CShellOverlayIconHandler2::Create(REFIID iid, void** object) {
    return createObject<CShellOverlayIconHandler2>(iid, object);
}

void InstallOverlayIconHandlers() {
    CShellExtensionModule& module = CShellExtensionModule::instance();
    module.setClassCreator(CLSID_ShellOverlayIconHandler, &CShellOverlayIconHandler::Create);
    module.setClassCreator(CLSID_ShellOverlayIconHandler2, &CShellOverlayIconHandler2::Create);
}

}  // namespace shellext
