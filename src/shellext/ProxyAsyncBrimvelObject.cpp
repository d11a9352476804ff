/*
 * Runs each IBrimvelObject call on the process's single worker thread while the caller waits only
 * a bounded time. A method first claims the object with Begin, which copies its arguments into
 * members and marks it busy. Submit then adds a reference for the worker and hands the object
 * through the gate. The worker calls Dispatch, which runs the call with Run, stores its HRESULT
 * and out values in members, clears busy and drops that reference. The caller reads the out
 * members only when the worker finished within the bound, because after a timeout the worker may
 * still be writing them.
 */
#include "ProxyAsyncBrimvelObject.h"

#include <new>

namespace shellext {

namespace {

// A null string stays null; otherwise the copy takes its length from SysStringLen, so the text
// outlives a caller that frees its own string after a timed-out wait.
BSTR copyOf(BSTR text) {
    return text ? SysAllocStringLen(text, SysStringLen(text)) : nullptr;
}

}  // namespace

HRESULT ProxyAsyncBrimvelObject::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (iid != IID_IBrimvelObject) return E_NOINTERFACE;
    AddRef();
    *object = static_cast<IBrimvelObject*>(this);
    return S_OK;
}

// The worker holds its own reference from Submit until Finish, so a caller that gives up and drops
// its last reference leaves the object alive for the worker, which then deletes it.
ULONG ProxyAsyncBrimvelObject::Release() {
    const LONG left = --references_;
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
}

HRESULT ProxyAsyncBrimvelObject::Begin(CallType type, BSTR path, BSTR messageId, LONG attributes) {
    // WaitProxyWorkerReady(0) starts the worker when needed and only looks at whether it is idle
    // now, so Begin never blocks.
    if (busy_.load() || BoundUntil(deadline_) == 0 || !WaitProxyWorkerReady(0)) return E_PENDING;
    busy_.store(true);
    // Clears the previous call's answer before the worker writes the new one.
    storedResult_.store(E_FAIL);
    callType_ = type;
    path_.Attach(copyOf(path));
    messageId_.Attach(copyOf(messageId));
    attributes_ = attributes;
    return S_OK;
}

ProxyAsyncBrimvelObject::Outcome ProxyAsyncBrimvelObject::Submit() {
    AddRef();  // the worker's
    // A refused handover undoes Begin's busy flag and the worker's reference, so the object can
    // take another call.
    if (!TakeProxyGate(this)) {
        busy_.store(false);
        Release();
        return Outcome::Refused;
    }
    // Finished means the worker went idle within BoundUntil(deadline_); the worker sets its ready
    // event only after Dispatch or Abandon, so the answer and out members are written by then.
    return WaitProxyWorkerIdle(BoundUntil(deadline_)) ? Outcome::Finished : Outcome::TimedOut;
}

// A call that outlasted the bound answers without reading what the worker
// may be writing: reporting a late success would hand out a result that was
// never copied.
HRESULT ProxyAsyncBrimvelObject::Await(HRESULT late) {
    switch (Submit()) {
        case Outcome::Refused:
            return E_PENDING;
        case Outcome::TimedOut:
            return late;
        case Outcome::Finished:
            break;
    }
    return storedResult_.load();
}

HRESULT ProxyAsyncBrimvelObject::Command(CallType type, BSTR path) {
    const HRESULT begun = Begin(type, path, nullptr, 0);
    if (FAILED(begun)) return begun;
    return Await(E_PENDING);
}

HRESULT ProxyAsyncBrimvelObject::Flag(CallType type, BSTR path, VARIANT_BOOL* res) {
    if (!res) return E_POINTER;
    const HRESULT begun = Begin(type, path, nullptr, 0);
    if (FAILED(begun)) return begun;
    const HRESULT result = Await(E_FAIL);
    if (SUCCEEDED(result)) *res = flagResult_;
    return result;
}

HRESULT ProxyAsyncBrimvelObject::AddBackupItem(BSTR path) {
    return Command(kAddBackupItem, path);
}

HRESULT ProxyAsyncBrimvelObject::MakeBackup(BSTR path) {
    return Command(kMakeBackup, path);
}

HRESULT ProxyAsyncBrimvelObject::RemoveBackupItem(BSTR path) {
    return Command(kRemoveBackupItem, path);
}

HRESULT ProxyAsyncBrimvelObject::ShowBackupWizard(BSTR path) {
    return Command(kShowBackupWizard, path);
}

HRESULT ProxyAsyncBrimvelObject::GetDictionaryMessage(BSTR id, BSTR* res) {
    if (!res) return E_POINTER;
    const HRESULT begun = Begin(kGetDictionaryMessage, nullptr, id, 0);
    if (FAILED(begun)) return begun;
    const HRESULT result = Await(E_FAIL);
    // Detach hands the BSTR to the caller, who frees it, and leaves textResult_ empty.
    if (SUCCEEDED(result)) *res = textResult_.Detach();
    return result;
}

HRESULT ProxyAsyncBrimvelObject::GetItemBackupStatus(BSTR path, LONG fileAttr, LONG* res) {
    if (!res) return E_POINTER;
    const HRESULT begun = Begin(kGetItemBackupStatus, path, nullptr, fileAttr);
    if (FAILED(begun)) return begun;
    const HRESULT result = Await(E_FAIL);
    if (SUCCEEDED(result)) *res = statusResult_;
    return result;
}

HRESULT ProxyAsyncBrimvelObject::ItemExists(BSTR path, VARIANT_BOOL* res) {
    return Flag(kItemExists, path, res);
}

HRESULT ProxyAsyncBrimvelObject::GetUseOverlayIcons(VARIANT_BOOL* bVal) {
    return Flag(kGetUseOverlayIcons, nullptr, bVal);
}

HRESULT ProxyAsyncBrimvelObject::GetStartProhibited(VARIANT_BOOL* bVal) {
    return Flag(kGetStartProhibited, nullptr, bVal);
}

HRESULT ProxyAsyncBrimvelObject::Run(IBrimvelObject* server) {
    switch (callType_) {
        case kAddBackupItem:
            return server->AddBackupItem(path_.GetBSTR());
        case kMakeBackup:
            return server->MakeBackup(path_.GetBSTR());
        case kGetDictionaryMessage: {
            BSTR text = nullptr;
            const HRESULT result = server->GetDictionaryMessage(messageId_.GetBSTR(), &text);
            // textResult_ owns the returned text even on failure, so the text is freed with the
            // object when no caller takes it.
            textResult_.Attach(text);
            return result;
        }
        case kGetItemBackupStatus:
            return server->GetItemBackupStatus(path_.GetBSTR(), attributes_, &statusResult_);
        case kRemoveBackupItem:
            return server->RemoveBackupItem(path_.GetBSTR());
        case kItemExists:
            return server->ItemExists(path_.GetBSTR(), &flagResult_);
        case kGetUseOverlayIcons:
            return server->GetUseOverlayIcons(&flagResult_);
        case kGetStartProhibited:
            return server->GetStartProhibited(&flagResult_);
        case kShowBackupWizard:
            return server->ShowBackupWizard(path_.GetBSTR());
    }
    return E_NOTIMPL;
}

HRESULT ProxyAsyncBrimvelObject::Dispatch(IBrimvelObject* server) {
    HRESULT result = E_FAIL;
    // Exceptions become HRESULTs, so the worker thread keeps running and Finish always runs and
    // releases the worker's reference.
    try {
        result = Run(server);
    } catch (const std::bad_alloc&) {
        result = E_OUTOFMEMORY;
    } catch (...) {
        result = E_FAIL;
    }
    Finish(result);
    return result;
}

void ProxyAsyncBrimvelObject::Abandon() {
    Finish(E_FAIL);
}

// Order matters here: the answer is stored before busy clears, and Release comes last because it
// may delete this object when the caller has already let go.
void ProxyAsyncBrimvelObject::Finish(HRESULT result) {
    storedResult_.store(result);
    busy_.store(false);
    Release();
}

}  // namespace shellext
