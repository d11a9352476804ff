// The program as it is built, but for two holds that let a test stop a
// backup run at a known place, each noted "held" in the file
// $BRIMVEL_TEST_REPORT and "stopped" once the run is stopped (after 30 s it
// goes on by itself):
// - the scan holds at a stored file named $BRIMVEL_TEST_HOLD_AT (its last
//   component) which has changed, before it registers the file's data, so
//   that the files before it have registered theirs;
// - a stored file named $BRIMVEL_TEST_CUT_AT which has changed is cut to
//   nothing once the scan has registered it: its store fails as a file that
//   shrank, a run without a user skips it, and the run holds at its report
//   line, after the entries before it were stored.
// The end of every run with a report is noted "ended". Before it holds at
// $BRIMVEL_TEST_HOLD_AT the scan notes the main window's status line as
// "status <text>"; it pauses before it checks that file, so that the window,
// which takes a status at most every 100 ms, shows the file's status.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "application/mainwindow/MainDialog.h"
#include "application/program/Program.h"
#include "backup/StorableItemFactory.h"
#include "filesystem/FileVBackupItem.h"
#include "operations/BackupOperation.h"
#include "operations/BackupReport.h"
#include "operations/Functor.h"
#include "operations/OperationHooks.h"
#include "operations/StorageInfoOperation.h"
#include "platform/devices/DeviceMonitor.h"
#include "shared/Paths.h"

namespace {

void note(const std::string& word) {
    const char* file = std::getenv("BRIMVEL_TEST_REPORT");
    if (!file) return;
    const int fd = open(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const std::string line = word + "\n";
    [[maybe_unused]] const ssize_t written = write(fd, line.data(), line.size());
    close(fd);
}

// Whether the text names the file the variable gives (as a last component).
bool names(const CString& text, const char* variable) {
    const char* name = std::getenv(variable);
    return name && *name && text.Find(u"/" + CString::fromUtf8(name)) >= 0;
}

// Returns once the run is stopped, or after 30 s.
void holdUntilStopped(const AbstractOperation& run) {
    note("held");
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < until) {
        if (run.isAborted()) {
            note("stopped");
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Reads the main window's status line on the UI thread.
class StatusLineReader final : public Functor {
public:
    void operator()() override {
        if (const dialogs::CMainDialog* window = dialogs::GetMainDialog()) text = window->m_ProgressEachItem.GetText();
    }
    CString text;
};

void noteStatusLine(AbstractOperation& run) {
    if (!run.sink) return;
    StatusLineReader reader;
    run.sink->runSync(&reader);
    note("status " + reader.text.toUtf8());
}

class HeldFileItem final : public backup::FileVBackupItem {
public:
    using FileVBackupItem::FileVBackupItem;
    bool update(iterator record) override {
        if (names(path, "BRIMVEL_TEST_HOLD_AT")) std::this_thread::sleep_for(std::chrono::milliseconds(150));
        return FileVBackupItem::update(record);
    }
    void backup(BackupOperation* operation, iterator record) override {
        const bool changed = modified && !processed;
        if (changed && names(path, "BRIMVEL_TEST_HOLD_AT")) {
            noteStatusLine(*operation);
            holdUntilStopped(*operation);
            operation->checkAborted();
        }
        FileVBackupItem::backup(operation, record);
        if (changed && names(path, "BRIMVEL_TEST_CUT_AT"))
            std::filesystem::resize_file(Util::ToSystemPath(path).toUtf8(), 0);
    }
};

// The program's own report, holding at the line of the file that was cut.
class HoldingReport final : public OperationRunHooks {
public:
    void dropCachedStorageInfo() override { StorageInfoOperation::DropCached(); }
    void markReportStart(AbstractOperation& operation) override { operation.report->markStart(); }
    void writeReport(AbstractOperation& operation, const CString& errorText) override {
        operation.report->write(errorText);
        note("ended");
    }
    void addReportError(AbstractOperation& operation, const CString& line) override {
        if (names(line, "BRIMVEL_TEST_CUT_AT")) holdUntilStopped(operation);
        operation.report->addError(line, true);
    }
    void addReportNote(AbstractOperation& operation, const CString& line) override {
        operation.report->addError(line, false);
    }
};

}  // namespace

int main(int argc, char** argv) {
    platform::DeviceMonitor devices;
    HoldingReport report;
    setOperationRunHooks(&report);
    // The window is made after the program has registered the storage
    // format's own item classes: this one replaces the versioned file's.
    const int status = application::runProgram(
        argc, argv,
        [] {
            registerStorableItemType(VersionedFileItemType,
                                     [](BackupStorageInfo* owner, bool) { return new HeldFileItem(owner); });
            return dialogs::makeMainDialog();
        },
        &devices);
    setOperationRunHooks(nullptr);
    return status;
}
