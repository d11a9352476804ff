// The parts of MapiOutlookData that clear the user's profile of what earlier
// backups left: services named "Brimvel" and the program's personal-folders
// services whose store file is gone.
#include <algorithm>

#include "MapiOutlookData.h"
#include "MapiTable.h"
#include "OutlookErrors.h"
#include "shared/EasyException.h"
#include "shared/TempFiles.h"
#include "shared/TextEncodings.h"

namespace mapi {
namespace {

// MDB_NO_DIALOG | MAPI_BEST_ACCESS | MDB_NO_MAIL.
constexpr ULONG kProbeStoreFlags = 0x91;
// The text that marks the program's services; a display name containing it anywhere counts, for
// example "Brimvel (2)".
constexpr const char16_t* kServiceMark = u"Brimvel";

// The row's text in its wide form, else its ANSI form, else empty.
CString rowText(const MapiTable& table, ULONG wideTag, ULONG ansiTag) {
    // The wide value wins when a row carries both forms.
    if (const SPropValue* wide = table.FindProp(wideTag)) return CString(wide->Value.lpszW);
    if (const SPropValue* ansi = table.FindProp(ansiTag)) return fromAnsiString(ansi->Value.lpszA);
    return {};
}

MapiUID rowServiceUid(const SPropValue& value) {
    MapiUID id;
    id.Construct(value.Value.bin.cb, value.Value.bin.lpb);
    return id;
}

// Case-insensitive match against the same three providers that CreateMsgService tries.
bool isPstProvider(const CString& serviceName) {
    for (const char16_t* name : {u"MSUPST MS", u"MSPST MS", u"INTERSTOR"})
        if (serviceName.CompareNoCase(name) == 0) return true;
    return false;
}

// Where the program keeps its temporary store files; empty when the folder
// cannot be had, so that only the display name tells.
CString temporaryFolder() {
    // A CEasyException from getTempFolder becomes an empty result, so CollectMsuPstServices then
    // matches by display name alone.
    try {
        return getTempFolder();
    } catch (const CEasyException&) {
        return {};
    }
}

}  // namespace

// Does nothing without a session. It deletes every service whose display name holds the mark,
// whatever its provider.
void MapiOutlookData::CleanupSession() {
    if (!m_pSession) return;
    CComPtr<IMsgServiceAdmin> admin;
    if (FAILED(m_pSession->AdminServices(0, &admin)) || !admin) {
        addOutlookError(
            u"[ MapiOutlookData::CleanupSession ] can't get IMsgServiceAdmin interface from session object");
        return;
    }
    std::vector<MapiUID> leftovers;
    {
        // The ids are gathered inside this block, so the services table is released before any
        // service is deleted.
        IMAPITable* services = nullptr;
        if (FAILED(admin->GetMsgServiceTable(0, &services)) || !services) {
            addOutlookError(u"[ MapiOutlookData::CleanupSession ] can't get services table");
            return;
        }
        MapiTable table(services);
        if (FAILED(SetColumnsWithRetry(table.Get(), {PR_DISPLAY_NAME_W, PR_SERVICE_UID}))) {
            addOutlookError(u"[ MapiOutlookData::CleanupSession ] can't set columns for services table");
            return;
        }
        for (bool row = table.SeekFirstRow(); row; row = table.QueryNextRow()) {
            const CString name = rowText(table, PR_DISPLAY_NAME_W, PR_DISPLAY_NAME_A);
            const SPropValue* uid = table.FindProp(PR_SERVICE_UID);
            // A row without a service id is skipped with a line. A row without a display name
            // gives an empty name and never matches.
            if (!uid) {
                addOutlookError(u"[ MapiOutlookData::CleanupSession ] can't obtain service properties, skip it");
                continue;
            }
            if (name.Find(kServiceMark) < 0) continue;
            if (const MapiUID id = rowServiceUid(*uid); !id.IsEmpty()) leftovers.push_back(id);
        }
    }
    // A failed deletion adds a line and the loop goes on with the next id.
    for (const MapiUID& id : leftovers) {
        MAPIUID uid = id.ToMapiUid();
        if (FAILED(admin->DeleteMsgService(&uid)))
            addOutlookError(u"[ MapiOutlookData::CleanupSession ] can't remove ghost Brimvel service, UID: %s",
                            id.ToHex().GetString());
    }
}

// When logon fails, LogoffMAPI still runs. If a session already existed, that session is logged
// off; otherwise only the null-session line is added.
void MapiOutlookData::RemoveGhostsFromOutlookProfile() {
    if (LogonMAPI()) {
        CComPtr<IMsgServiceAdmin> admin;
        const HRESULT hr = m_pSession->AdminServices(0, &admin);
        if (FAILED(hr) || !admin) {
            addOutlookError(
                u"[ MapiOutlookData::RemoveGhostsFromOutlookProfile ] can't get IMsgServiceAdmin interface "
                u"from session object, error = 0x%x",
                hr);
        } else if (const std::vector<MapiUID> candidates = CollectMsuPstServices(admin); !candidates.empty()) {
            for (const MapiUID& ghost : FilterServices(candidates)) {
                MAPIUID uid = ghost.ToMapiUid();
                // Failed deletions are not reported.
                admin->DeleteMsgService(&uid);
            }
        }
    }
    LogoffMAPI(0);
}

// Keeps only the personal-folders services whose wide display name holds the mark, or whose ANSI
// file path starts with the temporary folder.
std::vector<MapiUID> MapiOutlookData::CollectMsuPstServices(IMsgServiceAdmin* admin) {
    IMAPITable* services = nullptr;
    if (const HRESULT hr = admin->GetMsgServiceTable(0, &services); FAILED(hr) || !services) {
        addOutlookError(u"[ MapiOutlookData::CollectMsuPstServices ] can't get services table, error code = 0x%x", hr);
        return {};
    }
    MapiTable table(services);
    if (const HRESULT hr = SetColumnsWithRetry(
            table.Get(), {PR_SERVICE_NAME_W, PR_SERVICE_UID, PR_SERVICE_NAME_A, PR_PST_PATH_A, PR_DISPLAY_NAME_W});
        FAILED(hr)) {
        addOutlookError(
            u"[ MapiOutlookData::CollectMsuPstServices ] can't set table columns ( PR_SERVICE_NAME, "
            u"PR_SERVICE_UID, PR_PST_PATH ), error = 0x%x",
            hr);
        return {};
    }
    const CString temporary = temporaryFolder();
    std::vector<MapiUID> ours;
    for (bool row = table.SeekFirstRow(); row; row = table.QueryNextRow()) {
        const CString serviceName = rowText(table, PR_SERVICE_NAME_W, PR_SERVICE_NAME_A);
        const SPropValue* uid = table.FindProp(PR_SERVICE_UID);
        if (serviceName.IsEmpty() || !uid || !isPstProvider(serviceName)) continue;
        // A user's store whose file cannot be opened (an unplugged drive, a
        // share not mounted) stays in the profile: only the program's own
        // services are ever taken out.
        const SPropValue* path = table.FindProp(PR_PST_PATH_A);
        const SPropValue* name = table.FindProp(PR_DISPLAY_NAME_W);
        // Only the wide display name is checked here; there is no ANSI fallback.
        const bool named = name && CString(name->Value.lpszW).Find(kServiceMark) >= 0;
        const bool temporaryFile =
            path && !temporary.IsEmpty() && fromAnsiString(path->Value.lpszA).Left(temporary.GetLength()) == temporary;
        if (!named && !temporaryFile) continue;
        if (const MapiUID id = rowServiceUid(*uid); !id.IsEmpty()) ours.push_back(id);
    }
    return ours;
}

// Walks the session's stores table, not the service table. A candidate with no store row is never
// returned, and one with several failing stores is returned once per store.
std::vector<MapiUID> MapiOutlookData::FilterServices(const std::vector<MapiUID>& candidates) {
    if (!m_pSession) {
        addOutlookError(u"error: mapi session was not established");
        return {};
    }
    IMAPITable* stores = nullptr;
    if (const HRESULT hr = m_pSession->GetMsgStoresTable(0, &stores); FAILED(hr) || !stores) {
        addOutlookError(u"[ MapiOutlookData::FilterServices ] can't get stores table from namespace, error 0x%x", hr);
        return {};
    }
    MapiTable table(stores);
    // The result is ignored; rows lacking either property are skipped below.
    SetColumnsWithRetry(table.Get(), {PR_ENTRYID, PR_SERVICE_UID});
    std::vector<MapiUID> ghosts;
    for (bool row = table.SeekFirstRow(); row; row = table.QueryNextRow()) {
        const SPropValue* entryId = table.FindProp(PR_ENTRYID);
        const SPropValue* uid = table.FindProp(PR_SERVICE_UID);
        if (!entryId || !uid) continue;
        const MapiUID id = rowServiceUid(*uid);
        if (id.IsEmpty() || std::find(candidates.begin(), candidates.end(), id) == candidates.end()) continue;
        CComPtr<IMsgStore> store;
        // Opened only as a probe, without a dialog; the interface pointer is released at the end
        // of the iteration, and only the failure matters.
        if (FAILED(m_pSession->OpenMsgStore(0, entryId->Value.bin.cb,
                                            reinterpret_cast<LPENTRYID>(entryId->Value.bin.lpb), nullptr,
                                            kProbeStoreFlags, &store)))
            ghosts.push_back(id);
    }
    return ghosts;
}

}  // namespace mapi
