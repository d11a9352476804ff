#include "outlook/OutlookData.h"

#include <set>
#include <stdexcept>
#include <utility>

#include "MailItemUnavailable.h"
#include "OutlookInstallation.h"
#include "OutlookObjectModel.h"
#include "OutlookPstFiles.h"
#include "operations/AbstractOperation.h"
#include "operations/OperationQueue.h"
#include "platform/Clock.h"
#include "platform/ComError.h"
#include "platform/LocaleDates.h"
#include "platform/MessageBoxService.h"
#include "shared/BackupErrors.h"
#include "shared/Trace.h"
#include "xml/LangDictionary.h"

namespace {

constexpr const char16_t* kCleanupName = u"Brimvel";
constexpr const char16_t* kStoreFolder = u"Store";
constexpr uint64_t kPatientWaitMs = 15000;
constexpr DWORD kPatientStepMs = 2000;
constexpr uint64_t kAfterCloseWaitMs = 2000;
constexpr DWORD kAfterCloseStepMs = 100;

OutlookFolderLister& folderLister() {
    static OutlookFolderLister lister;
    return lister;
}

CString textOf(const _bstr_t& text) {
    return CString(static_cast<const char16_t*>(text));
}

[[noreturn]] void failGetOutlookData() {
    throw BackupError(CLangDictionary::Translate(u"ErrFailedGetOutlookData"), 0);
}

std::set<CString> topFolderIds(_NameSpace* ns) {
    std::set<CString> ids;
    _FoldersPtr folders = ns->GetFolders();
    for (MAPIFolderPtr folder = folders->GetFirst(); folder; folder = folders->GetNext())
        ids.insert(textOf(folder->GetEntryID()));
    return ids;
}

MAPIFolderPtr newTopFolder(_NameSpace* ns, const std::set<CString>& before) {
    _FoldersPtr folders = ns->GetFolders();
    for (MAPIFolderPtr folder = folders->GetFirst(); folder; folder = folders->GetNext())
        if (!before.count(textOf(folder->GetEntryID()))) return folder;
    return nullptr;
}

MAPIFolderPtr storeFolderOf(MAPIFolder* root) {
    if (!root) _com_issue_error(E_POINTER);
    _FoldersPtr folders = root->GetFolders();
    for (MAPIFolderPtr folder = folders->GetFirst(); folder; folder = folders->GetNext())
        if (textOf(folder->GetName()) == kStoreFolder) return folder;
    return folders->Add(_bstr_t(kStoreFolder));
}

}  // namespace

void setOutlookFolderListerForTesting(OutlookFolderLister lister) {
    folderLister() = std::move(lister);
}

COutlookData::COutlookData(AbstractOperation* progressSink) : progressSink_(progressSink) {}

COutlookData::~COutlookData() {
    application_ = nullptr;
}

bool COutlookData::Connect() {
    if (application_) return true;
    _ApplicationPtr application;
    if (const HRESULT hr = application.CreateInstance(u"Outlook.Application", nullptr, CLSCTX_LOCAL_SERVER); FAILED(hr))
        _com_issue_error(hr);
    application_ = std::move(application);
    return true;
}

void COutlookData::GetFolders(std::vector<OutlookFolderRef>& folders, bool cleanup) {
    if (folderLister()) {
        folderLister()(folders, cleanup);
        return;
    }
    Connect();
    _NameSpacePtr ns = application_->GetNamespace(_bstr_t(u"MAPI"));
    if (cleanup) CleanupNamespace(ns);
    MAPIFolderPtr root = GetDefaultStoreRoot(ns);
    if (!root) throw std::runtime_error("failed to get outlook folders (no root folder found)");
    EnumOutlookFolders(root->GetFolders(), folders);
}

void COutlookData::CleanupNamespace(_NameSpace* ns) {
    if (isOperationRunning()) return;
    try {
        _FoldersPtr folders = ns->GetFolders();
        for (MAPIFolderPtr folder = folders->GetFirst(); folder; folder = folders->GetNext())
            if (textOf(folder->GetName()) == kCleanupName) ns->RemoveStore(folder);
    } catch (const _com_error& error) {
        trace(u"[ COutlookData::CleanupNamespace ] <error> occured during namespace cleanup: %s ",
              textOf(error.Description()));
    }
}

MAPIFolderPtr COutlookData::AddPstStore(_NameSpace* ns, const CString& pstPath, MAPIFolderPtr& root) {
    const std::set<CString> before = topFolderIds(ns);
    ns->AddStore(_variant_t(_bstr_t(pstPath.GetString())));
    MAPIFolderPtr added;
    try {
        added = newTopFolder(ns, before);
        MAPIFolderPtr store = storeFolderOf(added);
        root = added;
        return store;
    } catch (...) {
        // The caller never gets the root to detach: the store would stay in
        // the user's profile for good.
        if (added) {
            try {
                ns->RemoveStore(added);
            } catch (const _com_error&) {
            }
        }
        throw;
    }
}

bool COutlookData::Write(const CString&, const std::set<CString>&, std::vector<CString>&,
                         std::map<CString, OutlookFolderState>&, DATE&, OutlookFolderRecords* records) {
    folderRecords_ = records;
    restoreMode_ = 0;
    throwMailItemUnavailable("COutlookData::Write");
}

bool COutlookData::waitReadable(const CString& pstPath, uint64_t limit, DWORD step) {
    platform::Clock& clock = platform::clock();
    const uint64_t start = clock.ticks();
    while (true) {
        if (CanOpenForReading(pstPath)) return true;
        if (clock.ticks() - start > limit) return false;
        clock.sleep(step);
    }
}

bool COutlookData::askCloseOutlook() {
    if (progressSink_) return progressSink_->askRetryCancel(u"MsgCloseOutlookR", true, false);
    platform::MessageBoxRequest request;
    request.key = u"MsgCloseOutlookR";
    request.text = CLangDictionary::Translate(u"MsgCloseOutlookR");
    request.style = MSG_BUTTONS_RETRYCANCEL | MSG_ICON_WARNING;
    return platform::showMessageBox(request) == MSG_RESULT_FIRST;
}

bool COutlookData::TryUnlockFile(const CString& pstPath) {
    trace(u"Try unlock file %s", pstPath);
    application_ = nullptr;
    if (CanOpenForReading(pstPath)) return true;
    try {
        Connect();
        _NameSpacePtr ns = application_->GetNamespace(_bstr_t(u"MAPI"));
        // Outlook lets go of a detached store after its delay, while the
        // namespace is open.
        const bool released = waitReadable(pstPath, kPatientWaitMs, kPatientStepMs);
        ns = nullptr;
        application_ = nullptr;
        if (released) return true;
    } catch (const _com_error& error) {
        const CString description = textOf(error.Description());
        trace(u"[COutlookData::TryUnlockFile] COM ERROR %s",
              description.IsEmpty() ? CString(error.ErrorMessage()) : description);
        application_ = nullptr;
        throw;
    }
    if (!IsOutlookRunning() && !CanOpenForReading(pstPath)) failGetOutlookData();
    while (IsOutlookRunning() && !CanOpenForReading(pstPath))
        if (!askCloseOutlook()) failGetOutlookData();
    if (!waitReadable(pstPath, kAfterCloseWaitMs, kAfterCloseStepMs)) failGetOutlookData();
    return true;
}

void EnumOutlookFolders(_Folders* folders, std::vector<OutlookFolderRef>& out) {
    for (MAPIFolderPtr folder = folders->GetFirst(); folder; folder = folders->GetNext()) {
        OutlookFolderRef ref{textOf(folder->GetEntryID()), textOf(folder->GetStoreID()), textOf(folder->GetName())};
        trace(u"Folder in Outlook: %s\n", ref.Name);
        out.push_back(std::move(ref));
    }
}

void RemoveOutlookStore(_NameSpace* ns, MAPIFolder* folder) {
    ns->RemoveStore(folder);
}

ULONGLONG CountFolderItems(MAPIFolder* folder) {
    ULONGLONG count = static_cast<ULONGLONG>(folder->GetItems()->GetCount()) + 1;
    _FoldersPtr subfolders = folder->GetFolders();
    for (MAPIFolderPtr sub = subfolders->GetFirst(); sub; sub = subfolders->GetNext()) count += CountFolderItems(sub);
    return count;
}

CString FormatFilterDate(DATE date) {
    SYSTEMTIME time{};
    const bool valid = VariantTimeToSystemTime(date, &time) != 0;
    char16_t text[200] = {};
    GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &time, nullptr, text, 200);
    char16_t clock[200] = {};
    GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &time, u" h:mm ", clock, 200);
    return CString(text) + clock + (valid && time.wHour > 11 ? u"PM" : u"AM");
}
