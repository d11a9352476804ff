/*
 * Implements the Outlook event sinks as IDispatch objects with fixed reference counts, advised on
 * a source's connection point. The monitor creates each listener with its source and calls
 * connect, which stores the advise cookie. Invoke extracts the first object argument and passes it
 * to the subclass's handle, which reports a folder name to the owning monitor or restarts it on
 * Quit. The destructor unadvises with the same cookie and then drops the source.
 */
#include "outlook/OutlookEventListeners.h"

#include "outlook/OutlookItemChangeMonitor.h"
#include "outlook/OutlookMonitorCalls.h"
#include "platform/mail/outlookom/Events.h"
#include "shared/Trace.h"

namespace {

// The connection point of `events` on the source; null when there is none.
_com_ptr_t<IConnectionPoint> connectionPoint(IUnknown* source, const IID& events) {
    _com_ptr_t<IConnectionPointContainer> container;
    // A source without connection points is not an error here: the listener simply stays
    // unconnected.
    if (FAILED(source->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container))))
        return nullptr;
    _com_ptr_t<IConnectionPoint> point;
    if (!container || FAILED(container->FindConnectionPoint(events, &point))) return nullptr;
    return point;
}

}  // namespace

OutlookEventListener::OutlookEventListener(OutlookItemChangeMonitor* owner, const IID& events, IUnknown* source)
    : owner_(owner), events_(events), source_(source) {}

OutlookEventListener::~OutlookEventListener() {
    // Unadvise must come before the source is released, because it looks the connection point up
    // again through the source.
    disconnect();
    source_.Release();
}

void OutlookEventListener::connect() {
    // A second advise would overwrite the cookie and leave the first connection with no way to end
    // it.
    if (cookie_ != kNotConnected) _com_issue_error(E_FAIL);
    if (!source_) return;
    const _com_ptr_t<IConnectionPoint> point = connectionPoint(source_, events_);
    DWORD cookie = 0;
    // The cookie is only stored on success, so a failed advise leaves kNotConnected and disconnect
    // does nothing.
    if (point && SUCCEEDED(point->Advise(static_cast<IDispatch*>(this), &cookie))) cookie_ = cookie;
}

void OutlookEventListener::disconnect() {
    if (cookie_ == kNotConnected) return;
    // Once Outlook has quit its objects answer nothing; the connection then
    // ends when the source object goes.
    if (const _com_ptr_t<IConnectionPoint> point = connectionPoint(source_, events_)) point->Unadvise(cookie_);
    // Reset even when no connection point was found, so the destructor never tries a second time.
    cookie_ = kNotConnected;
}

HRESULT OutlookEventListener::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    // Answering for the events IID is what lets the connection point accept this object as a sink
    // of that dispinterface.
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == events_) {
        *object = static_cast<IDispatch*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

HRESULT OutlookEventListener::GetTypeInfoCount(UINT*) {
    return E_NOTIMPL;
}

HRESULT OutlookEventListener::GetTypeInfo(UINT, LCID, ITypeInfo**) {
    return E_NOTIMPL;
}

HRESULT OutlookEventListener::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) {
    return E_NOTIMPL;
}

HRESULT OutlookEventListener::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* parameters, VARIANT*, EXCEPINFO*,
                                     UINT*) {
    IDispatch* argument = nullptr;
    // In DISPPARAMS arguments are stored in reverse order; for the one-argument events handled
    // here rgvarg[0] is that argument. Anything other than an object leaves it null.
    if (parameters && parameters->cArgs >= 1 && parameters->rgvarg && parameters->rgvarg[0].vt == VT_DISPATCH)
        argument = parameters->rgvarg[0].pdispVal;
    // The call comes from Outlook's event loop on the UI thread: a failure
    // goes back to the caller as its code, never as an exception through it.
    try {
        handle(id, argument);
    } catch (const _com_error& error) {
        // Only _com_error is caught; other exceptions are not stopped here.
        trace(u"[ OutlookEventListener::Invoke ] <error> event 0x%X failed: 0x%08X", id, error.Error());
        return error.Error();
    }
    return S_OK;
}

OutlookApplicationEventListener::OutlookApplicationEventListener(OutlookItemChangeMonitor* owner,
                                                                 _Application* application)
    : OutlookEventListener(owner, DIID_ApplicationEvents, application) {}

void OutlookApplicationEventListener::handle(DISPID id, IDispatch*) {
    // The restart is queued rather than run here, because restarting destroys this listener while
    // its own Invoke is still on the stack.
    if (id == DISPID_Quit) RestartOutlookMonitorAsync();
}

OutlookFoldersEventListener::OutlookFoldersEventListener(OutlookItemChangeMonitor* owner, _Folders* folders)
    : OutlookEventListener(owner, DIID_FoldersEvents, folders) {}

void OutlookFoldersEventListener::handle(DISPID id, IDispatch* argument) {
    if (id != DISPID_Change) return;
    // Throws for any failure of the question but "no such interface".
    const MAPIFolderPtr folder(argument);
    // The name is the folder's current name, so after a rename the monitor receives the new name.
    if (folder) owner_->noteChange(CString(static_cast<const char16_t*>(folder->GetName())));
}

OutlookItemsEventListener::OutlookItemsEventListener(OutlookItemChangeMonitor* owner, const CString& folderName,
                                                     _Items* items)
    : OutlookEventListener(owner, DIID_ItemsEvents, items), folderName_(folderName) {}

void OutlookItemsEventListener::handle(DISPID id, IDispatch*) {
    // The item argument is ignored; only the folder named at construction is reported.
    if (id == DISPID_Add || id == DISPID_Change) owner_->noteChange(folderName_);
}
