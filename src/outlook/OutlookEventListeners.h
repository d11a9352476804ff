#pragma once
// The event sinks of the Outlook change monitor, one per event interface:
// the application's (Quit), the root folder collection's (FolderChange) and
// each folder's item collection (ItemAdd, ItemChange). They live on the UI
// thread with the monitor, which owns them: they count no references.
#include "platform/mail/outlookom/OutlookInterfaces.h"
#include "platform/text/CString.h"

class OutlookItemChangeMonitor;

class OutlookEventListener : public IDispatch {
public:
    // The cookie while no connection is made.
    static constexpr DWORD kNotConnected = 0xFEFEFEFE;

    OutlookEventListener(const OutlookEventListener&) = delete;
    OutlookEventListener& operator=(const OutlookEventListener&) = delete;
    // Ends the connection and lets go of the source.
    ~OutlookEventListener() override;

    // Advises the source's connection point of the listener's event
    // interface. A listener already connected is E_FAIL (thrown); a failed
    // advise is not reported: the listener then hears nothing.
    void connect();
    DWORD cookie() const { return cookie_; }

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT GetTypeInfoCount(UINT* count) override;
    HRESULT GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override;
    HRESULT GetIDsOfNames(REFIID reserved, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) override;
    // Runs the handler of a known event; other DISPIDs are answered S_OK.
    // A handler's COM failure is answered as its HRESULT.
    HRESULT Invoke(DISPID id, REFIID reserved, LCID locale, WORD flags, DISPPARAMS* parameters, VARIANT* result,
                   EXCEPINFO* exception, UINT* argumentError) override;

protected:
    OutlookEventListener(OutlookItemChangeMonitor* owner, const IID& events, IUnknown* source);

    // The event with its one object argument (null when it has none).
    virtual void handle(DISPID id, IDispatch* argument) = 0;

    OutlookItemChangeMonitor* const owner_;

private:
    void disconnect();

    const IID& events_;
    IUnknownPtr source_;
    DWORD cookie_ = kNotConnected;
};

// Quit restarts the monitor, which connects to the next Outlook.
class OutlookApplicationEventListener final : public OutlookEventListener {
public:
    OutlookApplicationEventListener(OutlookItemChangeMonitor* owner, _Application* application);

private:
    void handle(DISPID id, IDispatch* argument) override;
};

// A chosen top-level folder that changed (renamed, its item count changed).
class OutlookFoldersEventListener final : public OutlookEventListener {
public:
    OutlookFoldersEventListener(OutlookItemChangeMonitor* owner, _Folders* folders);

private:
    void handle(DISPID id, IDispatch* argument) override;
};

// An item added or changed in the folder, reported by the folder's own name.
class OutlookItemsEventListener final : public OutlookEventListener {
public:
    OutlookItemsEventListener(OutlookItemChangeMonitor* owner, const CString& folderName, _Items* items);

    const CString& folderName() const { return folderName_; }

private:
    void handle(DISPID id, IDispatch* argument) override;

    const CString folderName_;
};
