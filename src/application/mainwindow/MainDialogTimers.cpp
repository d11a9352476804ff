// The main window's timer ticks: the tray animation, the backup modes
// (reminder and schedule), the realtime flush, the backup list's row states
// and the application's instance and exit events.
#include <vector>

#include "application/dialogs/ReminderDialog.h"
#include "application/mainwindow/BackupSchedule.h"
#include "application/mainwindow/MainDialog.h"
#include "application/program/PrivateMessages.h"
#include "application/program/RealtimeAppLayer.h"
#include "backup/BackupItem.h"
#include "platform/files/FileApi.h"
#include "platform/messages/MessageBoxService.h"
#include "platform/process/Event.h"
#include "prettyui/ToolkitHost.h"
#include "prettyui/dialogs/MsgBox.h"
#include "realtime/ItemChangeMonitor.h"
#include "settings/Settings.h"
#include "settings/SettingsEnums.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsTools.h"
#include "shared/Paths.h"
#include "shared/ProcessFlags.h"
#include "shared/StringUtils.h"
#include "xml/LangDictionary.h"

namespace dialogs {

bool g_storagePromptClosed = true;

namespace {

constexpr char16_t kMyDocuments[] = u"%USERPROFILE%";

bool signalled(HANDLE event) { return event && WaitForSingleObject(event, 0) == WAIT_OBJECT_0; }

template <class T>
T currentUser(const char16_t* key) {
    return settings::get<T>(key, settings::kCurrentUserProfile);
}

CTime currentUserTime(const char16_t* key) { return currentUser<CTime>(key); }

void setCurrentUserTimeToNow(const char16_t* key) {
    settings::set<CTime>(key, CTime(schedule::Now()), settings::kCurrentUserProfile);
}

// Clears a flag however the scope ends.
class FlagScope {
public:
    explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~FlagScope() { flag_ = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& flag_;
};

}  // namespace

int MainDialogServices::runReminder(CWnd* parent, int& postpone) {
    CReminderDialog dialog(parent);
    dialog.DoModal();
    postpone = dialog.GetPostponeChoice();
    return dialog.GetAnswer();
}

bool MainDialogServices::flushRealtimeChanges(std::vector<CString>& paths) {
    application::RealtimeAppLayer* layer = application::GetRealtimeLayer();
    return layer && layer->changeCollector().flush(paths);
}

bool CMainDialog::OnTimer(UINT_PTR id) {
    if (g_appClosing) return true;
    switch (id) {
        case TIMER_TRAY_ANIMATION:
            OnTrayAnimationTick();
            return false;
        case TIMER_HOUSEKEEPING:
            OnFirstHousekeepingTick();
            if (CheckBackupMode()) return false;
            break;
        case TIMER_ITEM_STATES:
            RefreshItemStates();
            return false;
        default:
            break;
    }
    CommonTickChecks();
    return true;
}

void CMainDialog::CommonTickChecks() {
    if (currentUser<settings::backup_target_type>(settings::keys::BackupTargetType) != settings::TARGET_DRIVE)
        CheckTargetState();
    FlushRealtimeChanges();
    if (signalled(services_.instanceEvent())) {
        ShowMainWindow();
        if (!IsWindowVisible()) ShowWindow(SW_RESTORE);
        ::SetForegroundWindow(m_hWnd);
    }
    if (signalled(services_.exitEvent())) {
        setProgramEnding(true);
        if (HasLoopsInside()) {
            // Met inside a dialog, a question of a run or a wait: closing
            // here would wait under the frames of those loops, and a run
            // waiting for its question would never return. They end as a
            // cancel first; the event stays set, and a tick of the window's
            // own loop closes.
            services_.clearOperationQueue(false);
            EndDialogsInside();
            return;
        }
        // The wait pumps the UI thread, so a run waiting in a question of
        // its own cannot keep the program from ending.
        services_.clearOperationQueue(true);
        g_appClosing.set();
        m_closeRequested = true;
        PostMessage(WM_CLOSE, 0, 0);
    }
}

bool CMainDialog::CheckBackupMode() {
    if (services_.nonScanOperationPending() || m_reminderShowing) return false;
    switch (currentUser<settings::backupmode>(settings::keys::BackupMode)) {
        case settings::BACKUP_MANUAL:
            return false;
        case settings::BACKUP_REMINDER:
            if (IsReminderDue()) ShowReminder();
            return true;
        case settings::BACKUP_SCHEDULED:
            // While the storage prompt is open the schedule is not due again
            // (its start was noted), yet the tick must close the prompt once
            // the storage is there.
            if (!g_storagePromptClosed || IsScheduledBackupDue()) RunScheduledBackup();
            return true;
        default:
            return true;
    }
}

bool CMainDialog::IsReminderDue() {
    const time_t now = schedule::Now();
    const int64_t interval = schedule::ReminderInterval(currentUser<float>(settings::keys::ReminderToDays));
    if (now < currentUserTime(settings::keys::LastBackupTime).GetTime() + interval) return false;
    const time_t lastShown = currentUserTime(settings::keys::LastReminderShow).GetTime();
    if (now >= lastShown + interval) return true;
    if (m_reminderState == 0) return false;
    return now >= lastShown + schedule::Postponement(m_reminderState);
}

void CMainDialog::ShowReminder() {
    FlagScope showing(m_reminderShowing);
    int postpone = 0;
    const int answer = services_.runReminder(this, postpone);
    setCurrentUserTimeToNow(settings::keys::LastReminderShow);
    switch (answer) {
        case CReminderDialog::kStart:
            m_reminderState = 0;
            if (m_currentPage != 0) m_tabs.SelectTab(0);
            services_.startBackup();
            break;
        case CReminderDialog::kLater:
            if (postpone >= 1 && postpone <= 3) m_reminderState = postpone;
            break;
        default:
            m_reminderState = 0;
            break;
    }
}

bool CMainDialog::IsScheduledBackupDue() {
    const int scheduledMinute = currentUser<int>(settings::keys::ScheduleTime) * 30;
    const int type = currentUser<int>(settings::keys::ScheduleType);
    const time_t lastAuto = currentUserTime(settings::keys::LastAutoBackupTime).GetTime();
    const time_t now = schedule::Now();
    bool due = schedule::LocalMinuteOfDay(now) == scheduledMinute && schedule::IsScheduledDay(type, now);
    if (currentUser<bool>(settings::keys::ScheduleChanged)) m_scheduleChanged = true;
    // A start that lies ahead (the clock was set back) did not happen "less
    // than a day ago" and must not hold every later schedule back.
    if (due && !m_scheduleChanged && lastAuto <= now && now - lastAuto < schedule::kDay &&
        schedule::LocalMinuteOfDay(lastAuto) >= scheduledMinute)
        due = false;
    if (due) return true;
    const time_t reference = schedule::MissedScheduleReference(type, now);
    if (reference >= 0 && lastAuto < reference && m_reminderState != 0 &&
        now >= currentUserTime(settings::keys::LastReminderShow).GetTime() + schedule::Postponement(m_reminderState))
        ShowReminder();
    return false;
}

void CMainDialog::RunScheduledBackup() {
    if (!g_storagePromptClosed) {
        // Reached again from inside the storage prompt.
        if (services_.isTargetDevicePresent()) {
            m_storageArrived = true;
            CMsg::CloseActive();
        }
        return;
    }
    if (!ScheduledTargetChosen()) return;
    for (;;) {
        g_storagePromptClosed = false;
        m_storageArrived = false;
        if (services_.isTargetDevicePresent()) {
            setCurrentUserTimeToNow(settings::keys::LastAutoBackupTime);
            m_scheduleChanged = false;
            g_storagePromptClosed = true;
            CMsg::CloseActive();
            m_runTrigger = 1;
            if (m_currentPage != 0) m_tabs.SelectTab(0);
            services_.startBackup();
            return;
        }
        CString text;
        text.Format(CLangDictionary::Translate(u"ErrStorageNotFound"),
                    settings::tools::GetTargetPath(settings::kCurrentUserProfile),
                    currentUser<CString>(settings::keys::LastBackupPath));
        text.Remove(u'\r');
        text.Remove(u'\n');
        m_scheduleChanged = false;
        setCurrentUserTimeToNow(settings::keys::LastAutoBackupTime);
        const int answer = ShowMessage(text, CString(), MSG_BUTTONS_RETRYCANCEL | MSG_ICON_QUESTION, false, this);
        // A prompt closed because the storage came counts as Retry: the
        // user plugged it in to have the backup.
        if (answer != MSG_RESULT_FIRST && !m_storageArrived) {
            g_storagePromptClosed = true;
            return;
        }
    }
}

bool CMainDialog::ScheduledTargetChosen() {
    if (!m_chooseTargetFirst) return true;
    // Noted first, as for the storage prompt: the schedule is not due again
    // while the chooser is open, and Cancel lets this run go.
    setCurrentUserTimeToNow(settings::keys::LastAutoBackupTime);
    m_scheduleChanged = false;
    return FirstTargetChosen();
}

void CMainDialog::FlushRealtimeChanges() {
    if (services_.isOperationRunning() || m_tabs.m_RestoreTab.m_busy) return;
    std::vector<CString> paths;
    if (!services_.flushRealtimeChanges(paths)) return;
    if (currentUser<settings::backupmode>(settings::keys::BackupMode) != settings::BACKUP_REALTIME) return;
    m_runTrigger = 2;
    BackupPaths(std::move(paths));
}

bool CMainDialog::RefreshItemStates() {
    PrettyUI::CBackupItemsList& list = m_tabs.m_BackupTab.m_BackupList;
    RealtimeBackup::ItemChangeMonitor* monitor = PrettyUI::applicationItemChangeMonitor();
    for (int row = 0; row < list.GetItemCount(); ++row) {
        const CString item = list.GetItemFullName(row);
        if (!BackupItem::HasNoPrefix(item) || startsWith(item, kMyDocuments)) continue;
        list.UpdateItemIcon(row);
        if (!monitor) continue;
        const CString system = Util::ToSystemPath(item);
        if (!monitor->isWatched(system) && GetFileAttributesW(system) != INVALID_FILE_ATTRIBUTES)
            monitor->addItem(system);
    }
    return true;
}

}  // namespace dialogs
