// The main window's runs: the Start command, the backup and restore packs it
// queues, the choice of the version to restore, the operation events carried
// to the UI thread and the end of a run.
#include <algorithm>
#include <memory>
#include <string_view>

#include "application/mainwindow/MainDialog.h"
#include "application/mainwindow/PopupProgress.h"
#include "application/mainwindow/SettingsPagesAccess.h"
#include "application/mainwindow/VersionChooser.h"
#include "application/pickers/ChooseVersionDialog.h"
#include "application/program/PrivateMessages.h"
#include "devices/DeviceFactory.h"
#include "operations/BackupReport.h"
#include "operations/Functor.h"
#include "operations/GetVersionsOperation.h"
#include "operations/OpResultCan.h"
#include "operations/OperationQueue.h"
#include "operations/OperationType.h"
#include "operations/OperationsPack.h"
#include "operations/RestoreOperation.h"
#include "operations/WindowRuns.h"
#include "outlook/OutlookInstallation.h"
#include "platform/messages/MessageBoxService.h"
#include "platform/messages/UiDispatcher.h"
#include "platform/time/FileTime.h"
#include "platform_gui/session/SessionEnd.h"
#include "prettyui/dialogs/MsgBox.h"
#include "settings/Settings.h"
#include "settings/SettingsEnums.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsTools.h"
#include "shared/DeviceType.h"
#include "shared/EasyException.h"
#include "shared/TimeUtils.h"

namespace dialogs {

namespace {

constexpr char16_t kTotalMark[] = u"%TOTAL%";
// The status line ends this far left of the Start button while a run shows.
constexpr int kProgressGap = 10;
// "Max Stored Versions" 1 keeps only the newest version: every bit set asks
// the restore for the newest.
constexpr LONGLONG kNewestVersion = -1;

bool anyStartsWith(const std::vector<CString>& items, std::u16string_view prefix) {
    return std::any_of(items.begin(), items.end(),
                       [prefix](const CString& item) { return item.view().starts_with(prefix); });
}

bool isTotal(const CString& text) {
    return text.Find(kTotalMark) >= 0;
}

// A row's bar: 100 once done reaches total, 0 for an empty item not done,
// else the share done, never past 100.
int percentDone(ULONGLONG done, ULONGLONG total) {
    if (total == 0) return done == 0 ? 100 : 0;
    if (done >= total) return 100;
    return static_cast<int>(static_cast<long double>(done) * 100 / static_cast<long double>(total));
}

ULONGLONG nowAsFileTime() {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return (static_cast<ULONGLONG>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

FILETIME asFileTime(ULONGLONG ticks) {
    return FILETIME{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
}

bool userFlag(const char16_t* key) {
    return settings::get<bool>(key, settings::kCurrentUserProfile);
}

bool popupShown() {
    const PopupProgress* popup = installedPopupProgress();
    return popup && popup->IsShown();
}

// The events of the versions query reach the window, all but its end: the
// query is part of starting a restore, which goes on (or stops) when the
// query's answer has been read, not when the query's finish arrives.
class QuerySink : public Activity::BackupHandlerTranslator {
public:
    using BackupHandlerTranslator::BackupHandlerTranslator;
    void onFinished(AbstractOperation*) override {}
};

// The window's sink carries finished runs to whichever main window exists
// when the posted end is handled: a window closed meanwhile gets nothing.
class FinishRelay final : public OperationEventReceiver {
public:
    void progressChanged(const CString& text, ULONGLONG done, ULONGLONG total) override {
        if (CMainDialog* dialog = GetMainDialog()) dialog->OnSinkProgress(text, done, total);
    }
    void statusChanged(const CString& text) override {
        if (CMainDialog* dialog = GetMainDialog()) dialog->OnSinkStatus(text);
    }
    void operationFinished(int operationType, const std::any& result) override {
        CMainDialog* dialog = GetMainDialog();
        if (!dialog) return;
        if (operationType == OperationStoredItemsList) dialog->TakeStoredItems(result);
        dialog->OnSinkFinished(operationType);
    }
};

FinishRelay& finishRelay() {
    static FinishRelay relay;
    return relay;
}

}  // namespace

std::optional<ULONGLONG> chooseVersion(const backup::VersionTimes& versions, CWnd* parent) {
    if (VersionChooser* chooser = installedVersionChooser()) return chooser->choose(versions, parent);
    ChooseVersionDialog dialog(parent);
    if (dialog.RunModal(versions) != IDOK) return std::nullopt;
    return dialog.m_chosenTime;
}

// Selection.

void CMainDialog::CollectSelectedItems(std::vector<CString>& items) {
    items.clear();
    m_itemRows.clear();
    if (m_currentPage == 0) m_tabs.m_BackupTab.CollectItems(m_itemRows, items);
    if (m_currentPage == 1) m_tabs.m_RestoreTab.m_RestoreList.CollectItems(m_itemRows, items);
}

void CMainDialog::GetBackupItems(std::vector<CString>& files, std::vector<MailItemEntry>& specials) const {
    const PrettyUI::CBackupItemsList& list = m_tabs.m_BackupTab.m_BackupList;
    for (int row = 0; row < list.GetItemCount(); ++row) {
        const CString path = list.GetItemFullName(row);
        const MailItemKind kind = MailItemKindOf(path);
        if (kind == MailItemKind::None) {
            if (list.IsItemChecked(row)) files.push_back(path);
            continue;
        }
        MailItemEntry entry;
        entry.name = list.GetItemText(row, 0);
        if (kind != MailItemKind::LegacyOutlookStore) entry.path = path;
        entry.checked = list.IsItemChecked(row) ? 1 : 0;
        // The row's own data is the list's record, which an int cannot carry;
        // the row index lets the caller find the row again.
        entry.listData = row;
        entry.kind = kind;
        specials.push_back(entry);
    }
    std::sort(files.begin(), files.end());
}

PrettyUI::CBackupItemsList* CMainDialog::CurrentList() {
    if (m_currentPage == 0) return &m_tabs.m_BackupTab.m_BackupList;
    if (m_currentPage == 1) return &m_tabs.m_RestoreTab.m_RestoreList;
    return nullptr;
}

void CMainDialog::SetListMark(bool running) {
    if (PrettyUI::CBackupItemsList* list = CurrentList()) list->SetLocked(running);
}

void CMainDialog::ClearProgressEntries() {
    PrettyUI::CBackupItemsList* list = CurrentList();
    if (!list || !list->GetSafeHwnd()) return;
    for (int row = 0; row < list->GetItemCount(); ++row)
        if (list->HasProgressEntry(row)) list->RemoveProgressEntry(row);
}

// The Start command.

void CMainDialog::OnStart() {
    if (services_.nonScanOperationPending()) {
        services_.abortCurrentOperation(true);
        SetListMark(false);
        HideProgressLine();
        return;
    }
    ClearProgressEntries();
    HideProgressLine();
    if (m_currentPage != 0 && m_currentPage != 1) return;
    std::vector<CString> items;
    CollectSelectedItems(items);
    if (m_currentPage == 0 && anyStartsWith(items, u"///O/") && !IsOutlookInstalled()) {
        // The reload drops the Outlook row of a removed Outlook.
        m_tabs.m_BackupTab.SaveList();
        m_tabs.m_BackupTab.LoadList();
        CollectSelectedItems(items);
    }
    SetListMark(true);
    if (items.empty()) {
        if (m_currentPage == 1)
            ShowMessage(u"MsgNoRestoreItemSelected", CString(), MSG_BUTTONS_OK | MSG_ICON_ERROR, true, this);
        else if (m_runTrigger == 0)
            ShowMessage(u"MsgNoBackupItemSelected", CString(), MSG_BUTTONS_OK | MSG_ICON_ERROR, true, this);
        SetListMark(false);
        return;
    }
    // Only a person at the window is asked; a timer's run goes its way.
    if (m_currentPage == 0 && m_runTrigger == 0 && !FirstTargetChosen()) {
        SetListMark(false);
        return;
    }
    try {
        RunOperation(items, false, CString());
    } catch (const CEasyException& e) {
        ShowMessage(e.GetText(true), CString(), MSG_BUTTONS_OK | MSG_ICON_ERROR, false, this);
    } catch (const std::exception& e) {
        ShowMessage(CString::fromUtf8(e.what()), CString(), MSG_BUTTONS_OK | MSG_ICON_ERROR, false, this);
    }
}

bool CMainDialog::FirstTargetChosen() {
    if (!m_chooseTargetFirst) return true;
    // A drive that came meanwhile, or a target chosen in the wizard, needs no
    // question.
    const bool driveTarget = settings::get<settings::backup_target_type>(settings::keys::BackupTargetType,
                                                                         settings::kCurrentUserProfile) ==
                             settings::TARGET_DRIVE;
    if (driveTarget && !services_.isTargetDevicePresent()) {
        if (!services_.chooseStorageLocation(*this)) return false;
        // The settings pages read the target before the chooser changed it.
        if (SettingsPagesAccess* pages = installedSettingsPagesAccess()) {
            pages->ReloadPages();
            pages->MarkUserListOutdated();
        }
    }
    m_chooseTargetFirst = false;
    return true;
}

bool CMainDialog::RunOperation(const std::vector<CString>& items, bool quiet, const CString& restoreTarget) {
    m_quietRun = quiet;
    if (anyStartsWith(items, u"///97/") && !Outlook97Closed()) {
        ShowMessage(u"ErrAborted", CString(), MSG_BUTTONS_OK | MSG_ICON_ERROR, true, this);
        SetListMark(false);
        return false;
    }
    const int trigger = m_runTrigger;
    const bool backup = m_currentPage == 0 || trigger == 2;
    // Only the backup and restore pages start runs by hand.
    if (!backup && m_currentPage != 1) return false;
    BeginOperationDisplay(true);
    try {
        if (backup) {
            QueueBackup(items, trigger);
        } else if (!QueueRestore(items, restoreTarget)) {
            LeaveRunningDisplay();
            return false;
        }
    } catch (...) {
        // Nothing was queued, so no finish would end the running display.
        LeaveRunningDisplay();
        throw;
    }
    BeginOperationDisplay(true);
    return true;
}

bool CMainDialog::Outlook97Closed() {
    while (IsOutlookRunning()) {
        if (ShowMessage(u"MsgCloseOutlook97", CString(), MSG_BUTTONS_RETRYCANCEL | MSG_ICON_WARNING, true, this) !=
            MSG_RESULT_FIRST)
            return false;
    }
    return true;
}

void CMainDialog::QueueBackup(const std::vector<CString>& items, int trigger) {
    m_storageChanged = true;
    bool verify = userFlag(settings::keys::VerifyAlways);
    // A quiet run is asked for from outside: nobody is there to answer.
    if (!verify && trigger == 0 && !m_quietRun && !popupShown()) {
        verify = ShowMessage(u"MsgVerificationPrompt", CString(), MSG_BUTTONS_YESNO | MSG_ICON_QUESTION, true, this) ==
                 MSG_RESULT_FIRST;
    }
    auto report = std::make_shared<BackupReport>();
    const CString targetPath = settings::tools::GetTargetPath(settings::kCurrentUserProfile);
    report->setTargetInfo(Util::GetDeviceTypeName(Util::GetDeviceType(targetPath)), GetRunTriggerLabel(trigger));
    const ULONGLONG now = nowAsFileTime();
    std::unique_ptr<backup::OperationsPack> pack =
        backup::makeBackupPack(CreateTargetDevice(), GetStorageUserName(), items, verify, now);
    m_runTrigger = trigger;
    pack->silent = trigger;
    pack->sink = this;
    pack->report = report;
    m_runStartTime = static_cast<ULONGLONG>(toCTime(asFileTime(now)).GetTime());
    queueOperation(pack.release());
}

bool CMainDialog::QueueRestore(const std::vector<CString>& items, const CString& restoreTarget) {
    // A chosen folder takes one item: more would restore only the first.
    if (!restoreTarget.IsEmpty() && items.size() != 1) throw CEasyException(u"ErrRestoreOneItemToFolder", true);
    LONGLONG time = static_cast<LONGLONG>(nowAsFileTime());
    if (!ChooseRestoreVersion(items, time, this)) {
        SetListMark(false);
        return false;
    }
    std::unique_ptr<RestoreOperation> restore =
        backup::makeRestoreOperation(CreateTargetDevice(), GetStorageUserName(), items, restoreTarget, time);
    restore->sink = this;
    queueOperation(restore.release());
    return true;
}

bool CMainDialog::ChooseRestoreVersion(const std::vector<CString>& items, LONGLONG& time,
                                       IBackupHandlerEvents* sink) {
    if (settings::get<int>(settings::keys::MaxStoredVersions, settings::kCurrentUserProfile) == 1) {
        time = kNewestVersion;
        return true;
    }
    QuerySink querySink(sink);
    Activity::OpResultCan<backup::VersionTimes> versions(&querySink);
    auto query = std::make_unique<backup::GetVersionsOperation>(CreateTargetDevice(), GetStorageUserName(), items);
    query->sink = &versions;
    queueOperation(query.release());
    waitOperationsDone();
    EndVersionQuery();
    if (versions.GetResult().empty()) {
        // Nothing stored, or the query failed: there is nothing to choose.
        const CString error = services_.popOperationError();
        if (!error.IsEmpty()) ShowMessage(error, CString(), MSG_BUTTONS_OK | MSG_ICON_ERROR, false, this);
        return false;
    }
    const std::optional<ULONGLONG> chosen = chooseVersion(versions.GetResult(), this);
    if (!chosen) return false;
    time = static_cast<LONGLONG>(*chosen);
    return true;
}

void CMainDialog::EndVersionQuery() {
    if (!m_runDisplayShown) HideProgressLine();
}

// The running and the idle display.

void CMainDialog::BeginOperationDisplay(bool startTrayTimer) {
    m_runDisplayShown = true;
    if (startTrayTimer) SetTimer(TIMER_TRAY_ANIMATION, kTrayAnimationPeriod, nullptr);
    UpdateStartButtonText();
    m_tabs.SetTabsLocked(true);
    if (m_currentPage == 0) m_btnAddItem.ShowWindow(SW_HIDE);
    if (m_currentPage == 0 || m_currentPage == 1) m_btnDeleteItem.ShowWindow(SW_HIDE);
    if (m_ProgressEachItem.GetSafeHwnd() && m_btnStart.GetSafeHwnd()) {
        CRect start;
        m_btnStart.GetWindowRect(&start);
        ScreenToClient(&start);
        CRect line;
        m_ProgressEachItem.GetWindowRect(&line);
        ScreenToClient(&line);
        line.right = start.left - kProgressGap;
        m_ProgressEachItem.MoveWindow(&line);
        m_ProgressEachItem.ShowWindow(SW_SHOW);
    }
    m_btnWizard.ShowWindow(SW_HIDE);
}

void CMainDialog::LeaveRunningDisplay() {
    EndOperationDisplay();
    HideProgressLine();
    SetListMark(false);
}

void CMainDialog::HideProgressLine() {
    if (m_ProgressEachItem.GetSafeHwnd()) m_ProgressEachItem.ShowWindow(SW_HIDE);
}

void CMainDialog::UpdateStartButtonText() {
    if (!m_btnStart.GetSafeHwnd()) return;
    CString text;
    if (services_.nonScanOperationPending())
        text = CLangDictionary::Translate(u"ProcessCancel");
    else if (m_currentPage == 0)
        text = CLangDictionary::Translate(u"StartBackup");
    else if (m_currentPage == 1)
        text = CLangDictionary::Translate(u"StartRestore");
    m_btnStart.SetWindowText(text);
}

// The window's sink, on the worker thread.

void CMainDialog::SetEventClock(DispatchingEventSink::Clock clock) {
    m_eventClock = std::move(clock);
}

void CMainDialog::CreateEventSink() {
    platform::UiDispatcher* dispatcher = platform::uiDispatcher();
    if (dispatcher && !m_eventSink)
        m_eventSink = std::make_unique<DispatchingEventSink>(*dispatcher, finishRelay(), m_eventClock);
}

void CMainDialog::onProgress(const CString& text, ULONGLONG done, ULONGLONG total) {
    if (m_initialized && m_eventSink) m_eventSink->onProgress(text, done, total);
}

void CMainDialog::onStatus(const CString& text) {
    if (m_initialized && m_eventSink) m_eventSink->onStatus(text);
}

void CMainDialog::onFinished(AbstractOperation* operation) {
    // The start-up lists the users before the window is initialised: their
    // list always arrives, the end of the run only once the window is up.
    if (operation->getOperationType() == OperationUserList) PostUserList(*operation);
    if (m_initialized && m_eventSink) m_eventSink->onFinished(operation);
}

void CMainDialog::runSync(Functor* functor) {
    if (m_eventSink) m_eventSink->runSync(functor);
}

// The same events on the UI thread.

void CMainDialog::OnSinkProgress(const CString& text, ULONGLONG done, ULONGLONG total) {
    if (!isTotal(text)) {
        if (PopupProgress* popup = installedPopupProgress()) popup->SetProgress(done, total, text);
    }
    m_progressText = text;
    m_progressDone = done;
    m_progressTotal = total;
    SendMessage(WM_OP_PROGRESS, 0, 0);
}

void CMainDialog::OnSinkStatus(const CString& text) {
    m_statusText = text;
    SendMessage(WM_OP_STATUS_TEXT, 0, 0);
}

void CMainDialog::OnSinkFinished(int operationType) {
    m_lastOperationType = operationType;
    if (operationType == OperationBackup) m_tabs.m_BackupTab.m_BackupList.SetLocked(false);
    if (operationType == OperationRestore || operationType == OperationDelete)
        m_tabs.m_RestoreTab.m_RestoreList.SetLocked(false);
    // A user list's users came before this end (PostUserList).
    OnOpFinished();
}

void CMainDialog::OnOpProgress() {
    if (!m_ProgressEachItem.GetSafeHwnd()) return;
    if (isTotal(m_progressText)) {
        if (m_currentPage != 2 && m_currentPage != 3)
            m_ProgressEachItem.SetProgress(static_cast<int64_t>(m_progressTotal), static_cast<int64_t>(m_progressDone));
        return;
    }
    if (m_runTrigger == 2 && m_currentPage != 0) return;
    PrettyUI::CBackupItemsList* list = CurrentList();
    const auto found = m_itemRows.find(m_progressText);
    if (!list || found == m_itemRows.end()) return;
    const int row = found->second;
    list->ShowProgress(row);
    if (!list->HasProgressEntry(row)) return;
    list->SetProgress(row, percentDone(m_progressDone, m_progressTotal));
    if (m_progressDone == m_progressTotal && m_currentPage == 0)
        m_tabs.m_BackupTab.SetItemBackupDate(row, CTime(static_cast<time_t>(m_runStartTime)));
}

void CMainDialog::OnOpStatusText() {
    if (m_ProgressEachItem.GetSafeHwnd() && m_initialized && m_currentPage != 2 && m_currentPage != 3)
        m_ProgressEachItem.SetText(m_statusText);
}

// The end of a run.

void CMainDialog::WaitForRunsEnded() {
    services_.waitOperationsDone();
    // A run posts its end before the queue goes idle. Left for later, that
    // end would come after the run started next and reset its trigger, and
    // the automatic run's end would then be shown as the user's own.
    platform::UiDispatcher* dispatcher = platform::uiDispatcher();
    if (dispatcher && dispatcher->isUiThread()) dispatcher->pumpFor(0);
}

void CMainDialog::OnOpFinished() {
    const int type = m_lastOperationType;
    if (services_.nonScanOperationPending()) services_.waitOperationsDone();
    EndOperationDisplay();
    HideProgressLine();
    if (type != OperationStorageInfo && type != OperationBackupSizeScan && type != OperationDeviceInfo) {
        ClearProgressEntries();
        if (m_runTrigger != 2) ::SetForegroundWindow(m_hWnd);
        const CString error = services_.popOperationError();
        if (!error.IsEmpty())
            ShowMessage(error, CString(), MSG_BUTTONS_OK | MSG_ICON_ERROR, false, this);
        else
            FinishWithoutError(type);
    }
    if (type == OperationStoredItemsList) ShowStoredItems();
    if (type != OperationDeviceInfo) ReloadRestorePage();
    m_runTrigger = 0;
    if (m_currentPage == 0) PostMessage(WM_WAKE_UP, 0, 0);
    if (PopupProgress* popup = installedPopupProgress()) popup->HidePopup();
    if (type == OperationBackup) EndExitBackup();
    if (type == OperationBackup || type == OperationRestore || type == OperationDelete)
        refreshShellIconsIfEnabled();
}

void CMainDialog::ReloadRestorePage() {
    try {
        services_.refreshStoragePage();
    } catch (const CEasyException& e) {
        ShowMessage(e.GetText(true), CString(), MSG_BUTTONS_OK | MSG_ICON_ERROR, false, this);
    } catch (const std::exception& e) {
        ShowMessage(CString::fromUtf8(e.what()), CString(), MSG_BUTTONS_OK | MSG_ICON_ERROR, false, this);
    }
}

void CMainDialog::FinishWithoutError(int type) {
    SettingsPagesAccess* pages = installedSettingsPagesAccess();
    if (type == OperationBackup) {
        MarkUserBackedUp(GetStorageUserName());
        if (pages) pages->MarkUserListOutdated();
    }
    if ((type == OperationBackup || type == OperationDelete) && pages) pages->MarkBackupSizeOutdated();
    // A backup the file manager asked for runs quietly, yet what of it failed
    // is told where it was asked for: its report alone goes unseen.
    if (m_quietRun && m_runTrigger == 0 && type == OperationBackup && lastRunHadErrors) {
        ShowMessage(u"MsgBackupFinishedWithErrors", CString(), MSG_BUTTONS_OK | MSG_ICON_WARNING, true, this);
        return;
    }
    if (m_quietRun || m_runTrigger != 0) return;
    if (type == OperationBackup) {
        if (lastRunHadErrors)
            ShowMessage(u"MsgBackupFinishedWithErrors", CString(), MSG_BUTTONS_OK | MSG_ICON_WARNING, true, this);
        else if (!popupShown())
            ShowMessage(u"MsgBackupFinished", CString(), MSG_BUTTONS_OK | MSG_ICON_SUCCESS, true, this);
        m_tabs.m_BackupTab.SaveList();
    } else if (type == OperationRestore) {
        PrettyUI::CBackupItemsList& list = m_tabs.m_BackupTab.m_BackupList;
        list.UpdateAllItemIcons();
        list.UpdateMissingState();
        list.SortItems();
        ShowMessage(u"MsgRestoreFinished", CString(), MSG_BUTTONS_OK | MSG_ICON_SUCCESS, true, this);
    }
}

void CMainDialog::MarkUserBackedUp(const CString& user) {
    for (auto& [name, hasBackup] : m_users) {
        if (name == user) {
            hasBackup = true;
            return;
        }
    }
    m_users.emplace_back(user, true);
}

void CMainDialog::EndExitBackup() {
    m_exitBackupDone = true;
    if (m_endSessionAfterBackup) {
        if (platform::gui::SessionControl* session = platform::gui::sessionControl()) {
            if (m_logoff)
                session->logOff();
            else
                session->powerOff();
        }
        return;
    }
    if (m_exitBackupStarted) {
        m_exitBackupStarted = false;
        OnCancel();
    }
}

}  // namespace dialogs
