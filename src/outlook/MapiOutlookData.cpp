/*
 * Attaches a temporary personal-folders store file to the default MAPI profile and takes it out
 * again. LogonMAPI opens the session. AddStore first deletes leftover services, then CreateService
 * makes a new service while an advise sink on the stores table collects the new store's entry id
 * and service id on MAPI's notification thread. ConfigureService points that service at the file
 * and opens its store into m_pTargetStore, and RemoveStore closes the store and deletes the
 * service. The ids are shared with the notification thread under m_idsLock, and m_storeAdded is
 * set once both are known; failures become a line in the Outlook error list and a false result.
 */
#include "MapiOutlookData.h"

#include <array>

#include "OutlookErrors.h"
#include "platform/time/Clock.h"
#include "shared/TextEncodings.h"
#include "xml/LangDictionary.h"

namespace mapi {
namespace {

// MAPI_NEW_SESSION | MAPI_ALLOW_OTHERS | MAPI_EXTENDED | MAPI_USE_DEFAULT |
// MAPI_NO_MAIL | MAPI_TIMEOUT_SHORT: a new session on the default profile
// without any dialog.
constexpr ULONG kLogonFlags = 0x0010806A;
// MAPI_BEST_ACCESS | MDB_NO_MAIL.
constexpr ULONG kOpenNewStoreFlags = 0x90;
// How long CreateService lets the stores table finish its pending work after the service is
// created, in milliseconds.
constexpr ULONG kTableCompletionMs = 5000;
// How long CreateService then waits on m_storeAdded for a notification that carried both ids.
constexpr DWORD kStoreAddedMs = 10000;
// The display name of the new service; the profile cleanup looks for the same text in display
// names to find leftovers.
constexpr const char* kServiceDisplayName = "Brimvel";
// The personal-folders providers, Unicode first.
constexpr std::array<const char*, 3> kPstProviders{"MSUPST MS", "MSPST MS", "INTERSTOR"};

}  // namespace

// Sets up no MAPI state; LogonMAPI must be called before any service work.
MapiOutlookData::MapiOutlookData(AbstractOperation* operation)
    : m_pOperation(operation),
      m_statusPrefix(CLangDictionary::Translate(u"MsgWorkingWithOutlook")),
      m_storeAdded(false, false) {
    // Lines written while the library loaded belong to no backup.
    clearOutlookErrors();
}

// Releases in dependency order: the store obtained through the session goes first, then the
// session, and the MAPI library is shut down last.
MapiOutlookData::~MapiOutlookData() {
    clearOutlookErrors();
    m_pTargetStore.Release();
    // A session still open goes without a logoff.
    m_pSession.Release();
    m_library.Shutdown();
}

bool MapiOutlookData::LogonMAPI() {
    IMapi32Lib mapi;
    MAPIINIT_0 init{0, MAPI_MULTITHREAD_NOTIFICATIONS};
    if (const HRESULT hr = mapi.MAPIInitialize(&init); FAILED(hr)) {
        addOutlookError(u"error: can't initialize MAPI, error code = 0x%x", hr);
        return false;
    }
    // A second logon on the same object fails instead of replacing the session, so an open session
    // must be ended with LogoffMAPI first; MAPIInitialize has already run by this point.
    if (m_pSession) {
        addOutlookError(u"[ MapiOutlookData::LogonMAPI ] session already initialized");
        return false;
    }
    IMAPISession* session = nullptr;
    const HRESULT hr = mapi.MAPILogonEx(0, nullptr, nullptr, kLogonFlags, &session);
    if (FAILED(hr)) {
        // A session handed back together with a failure is released so that it does not leak.
        if (session) session->Release();
        addOutlookError(
            u"[ MapiOutlookData::LogonMAPI ] error: can't create session ( MAPILogonEx ), error code = 0x%x", hr);
        return false;
    }
    m_pSession.Attach(session);
    // True only when a session object actually came back; a success without one leaves m_pSession
    // empty.
    return session != nullptr;
}

void MapiOutlookData::LogoffMAPI(ULONG flags) {
    if (!m_pSession) {
        addOutlookError(u"error: can't logoff NULL session");
        return;
    }
    if (const HRESULT hr = m_pSession->Logoff(0, flags, 0); FAILED(hr))
        addOutlookError(u"error: can't logoff session, error = 0x%x", hr);
    // Released even when Logoff failed, so that a later LogonMAPI can start afresh.
    m_pSession.Release();
}

bool MapiOutlookData::AddStore(const CString& pstPath) {
    // Runs first so that a "Brimvel" service left by an earlier run is gone before the new one is
    // created.
    CleanupSession();
    if (CreateService()) return ConfigureService(pstPath);
    // The service id may still be empty here when no notification delivered it.
    const CString ids = m_serviceUid.ToHex();
    addOutlookError(u"[ MapiOutlookData::AddStore ] can't create new 'MSUPST MS' service, IDS: %s, %s", ids.GetString(),
                    ids.GetString());
    return false;
}

bool MapiOutlookData::CreateService() {
    if (!m_pSession) {
        addOutlookError(u"error: mapi session was not established");
        return false;
    }
    CComPtr<IMsgServiceAdmin> admin;
    if (FAILED(m_pSession->AdminServices(0, &admin)) || !admin) {
        addOutlookError(u"[ MapiOutlookData::CreateService ] can't get IMsgServiceAdmin interface from session object");
        return false;
    }
    CComPtr<IMAPIAdviseSink> sink;
    // The sink calls OnStoresTableNotification with this object as its context.
    if (FAILED(IMapi32Lib().HrAllocAdviseSink(&OnStoresTableNotification, this, &sink)) || !sink) {
        addOutlookError(u"[ MapiOutlookData::CreateService ] can't allocate Advise Sink object for MAPI tables");
        return false;
    }
    CComPtr<IMAPITable> stores;
    if (FAILED(m_pSession->GetMsgStoresTable(0, &stores)) || !stores) {
        addOutlookError(u"[ MapiOutlookData::CreateService ] can't get MsgStoresTable of current session");
        return false;
    }
    ULONG connection = 0;
    // A zero connection counts as failure, because Unadvise needs the connection number.
    if (FAILED(stores->Advise(fnevTableModified, sink, &connection)) || connection == 0) {
        if (connection) stores->Unadvise(connection);
        addOutlookError(u"[ MapiOutlookData::CreateService ] can't advise message stores table");
        return false;
    }
    // Clears the ids before the service is created, so that values from an earlier run cannot
    // satisfy the checks below.
    ClearNewStoreIds();
    const bool created = CreateMsgService(admin);
    bool tableComplete = false;
    bool storeAdded = false;
    if (created) {
        tableComplete = SUCCEEDED(stores->WaitForCompletion(0, kTableCompletionMs, nullptr));
        // The event wait runs even when the table wait failed or timed out.
        storeAdded = platform::clock().wait(m_storeAdded.get(), kStoreAddedMs) == WAIT_OBJECT_0;
    }
    // Before the ids are read, and on every path: once Unadvise returned, no
    // callback runs on this object any more.
    stores->Unadvise(connection);
    if (!created) return false;
    // A fallback for a notification that brought only the entry id: if the table completed, the
    // service id is taken from the service table instead.
    if (!storeAdded && tableComplete && m_newStoreEntryIdSeen) ReadServiceUidFromLastRow(admin);
    std::lock_guard lock(m_idsLock);
    // True only with both ids, for example the entry id from the notification and the service id
    // from the fallback.
    return !m_newStoreEntryId.IsEmpty() && !m_serviceUid.IsEmpty();
}

bool MapiOutlookData::CreateMsgService(IMsgServiceAdmin* admin) {
    HRESULT first = S_OK;
    HRESULT last = S_OK;
    for (size_t i = 0; i < kPstProviders.size(); ++i) {
        // From the second provider on, the store counts as ANSI. The flag is set before the call
        // and stays set whatever the later calls return.
        if (i == 1) m_ansiStore = 1;
        last = admin->CreateMsgService(kPstProviders[i], kServiceDisplayName, 0, 0);
        if (SUCCEEDED(last)) return true;
        // The error line reports the Unicode provider's code and the code of the last provider
        // tried.
        if (i == 0) first = last;
    }
    addOutlookError(
        u"[ MapiOutlookData::CreateService ] can't create new message service, error (unicode) = 0x%x, (ansi) = 0x%x",
        first, last);
    return false;
}

// Reads every row of the service table and takes the first PR_SERVICE_UID of the last row. It is
// silent on any failure, and the row set is freed on every path that obtained one.
void MapiOutlookData::ReadServiceUidFromLastRow(IMsgServiceAdmin* admin) {
    CComPtr<IMAPITable> services;
    if (FAILED(admin->GetMsgServiceTable(0, &services)) || !services) return;
    IMapi32Lib mapi;
    LPSRowSet rows = nullptr;
    if (FAILED(mapi.HrQueryAllRows(services, nullptr, nullptr, nullptr, 0, &rows)) || !rows) return;
    if (rows->cRows > 0) {
        const SRow& row = rows->aRow[rows->cRows - 1];
        for (ULONG i = 0; i < row.cValues; ++i)
            if (row.lpProps[i].ulPropTag == PR_SERVICE_UID) {
                std::lock_guard lock(m_idsLock);
                m_serviceUid.Construct(row.lpProps[i].Value.bin.cb, row.lpProps[i].Value.bin.lpb);
                break;
            }
    }
    mapi.FreeProws(rows);
}

void MapiOutlookData::ClearNewStoreIds() {
    std::lock_guard lock(m_idsLock);
    m_newStoreEntryId.Construct(0, nullptr);
    m_serviceUid.Clear();
    m_newStoreEntryIdSeen = false;
    m_serviceUidSeen = false;
    // A notification that came after an earlier wait had ended must not
    // answer this one.
    ResetEvent(m_storeAdded.get());
}

// Looks only at the first notification of a batch, and only at a row-added event. It takes the
// first PR_ENTRYID and the first PR_SERVICE_UID of that row.
LONG MapiOutlookData::OnStoresTableNotification(void* context, ULONG count, NOTIFICATION* notifications) {
    auto* self = static_cast<MapiOutlookData*>(context);
    if (!self || count == 0 || !notifications) return E_FAIL;
    const TABLE_NOTIFICATION& table = notifications[0].info.tab;
    if (table.ulTableEvent != TABLE_ROW_ADDED || FAILED(table.hResult)) return E_FAIL;
    bool entryIdInRow = false;
    bool serviceUidInRow = false;
    std::lock_guard lock(self->m_idsLock);
    for (ULONG i = 0; i < table.row.cValues; ++i) {
        const SPropValue& value = table.row.lpProps[i];
        if (value.ulPropTag == PR_ENTRYID && !entryIdInRow) {
            entryIdInRow = true;
            self->m_newStoreEntryId.Construct(value.Value.bin.cb, value.Value.bin.lpb);
            self->m_newStoreEntryIdSeen = !self->m_newStoreEntryId.IsEmpty();
        } else if (value.ulPropTag == PR_SERVICE_UID && !serviceUidInRow) {
            serviceUidInRow = true;
            self->m_serviceUid.Construct(value.Value.bin.cb, value.Value.bin.lpb);
            self->m_serviceUidSeen = !self->m_serviceUid.IsEmpty();
        }
        // The seen flags are members, so a service id kept from an earlier row can complete a
        // later row's entry id. The loop stops at that point, and the event is set.
        if (self->m_newStoreEntryIdSeen && self->m_serviceUidSeen) {
            self->m_storeAdded.Set();
            return S_OK;
        }
    }
    return E_FAIL;
}

bool MapiOutlookData::ConfigureService(const CString& pstPath) {
    if (!m_pSession) {
        addOutlookError(u"error: mapi session was not established");
        return false;
    }
    CComPtr<IMsgServiceAdmin> admin;
    if (FAILED(m_pSession->AdminServices(0, &admin)) || !admin) {
        addOutlookError(
            u"[ MapiOutlookData::ConfigureService ] can't get IMsgServiceAdmin interface from session object");
        return false;
    }
    const std::string ansiPath = toAnsiString(pstPath);
    std::u16string displayName(u"Brimvel");
    // The properties point into ansiPath and displayName, which stay alive until
    // ConfigureMsgService returns.
    SPropValue props[2];
    props[0].ulPropTag = PR_PST_PATH_A;
    props[0].Value.lpszA = const_cast<char*>(ansiPath.c_str());
    props[1].ulPropTag = PR_DISPLAY_NAME_W;
    props[1].Value.lpszW = displayName.data();
    // Uses the service id that CreateService collected, so this call needs a successful
    // CreateService before it.
    MAPIUID uid = m_serviceUid.ToMapiUid();
    if (const HRESULT hr = admin->ConfigureMsgService(&uid, 0, SERVICE_UI_ALLOWED, 2, props); FAILED(hr)) {
        addOutlookError(u"can't configure service, error = 0x%x", hr);
        // Deletes the service so that no half-configured "Brimvel" service stays in the profile.
        RemoveStore();
        return false;
    }
    IMsgStore* store = nullptr;
    const HRESULT hr = m_pSession->OpenMsgStore(0, m_newStoreEntryId.Size(), m_newStoreEntryId.Get(), &IID_IMsgStore,
                                                kOpenNewStoreFlags, &store);
    // Attached before hr is checked, so a store returned together with a failure is still released
    // by RemoveStore.
    m_pTargetStore.Attach(store);
    if (FAILED(hr)) {
        addOutlookError(u"can't open message store, error = 0x%x", hr);
        RemoveStore();
        return false;
    }
    return true;
}

void MapiOutlookData::RemoveStore() {
    if (m_pTargetStore) {
        ULONG flags = LOGOFF_PURGE;
        // The store is logged off with purge before its reference is dropped.
        m_pTargetStore->StoreLogoff(&flags);
        m_pTargetStore.Release();
    }
    // With no service id there is nothing to delete, and no session is needed.
    if (m_serviceUid.IsEmpty()) return;
    if (!m_pSession) {
        addOutlookError(u"error: mapi session was not established");
        return;
    }
    CComPtr<IMsgServiceAdmin> admin;
    if (FAILED(m_pSession->AdminServices(0, &admin)) || !admin) {
        addOutlookError(u"[ RemoveStore ] can't get IMsgServiceAdmin interface from session object");
        return;
    }
    MAPIUID uid = m_serviceUid.ToMapiUid();
    if (const HRESULT hr = admin->DeleteMsgService(&uid); FAILED(hr))
        addOutlookError(u"can't delete message service, error = 0x%x", hr);
}

}  // namespace mapi
