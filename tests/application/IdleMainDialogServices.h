#pragma once
// Engine calls of the main window that do nothing: no queue, no drive
// checker, no icon cache. Tests override what they watch.
#include "application/mainwindow/MainDialog.h"

namespace apptest {

class IdleMainDialogServices : public dialogs::MainDialogServices {
public:
    void startOperationThread() override {}
    void loadIconCache() override {}
    void startDriveChecker() override {}
    void stopDriveChecker(bool) override {}
    bool nonScanOperationPending() override { return false; }
    bool isOperationRunning() override { return false; }
    void abortCurrentOperation(bool) override {}
    void clearOperationQueue(bool) override {}
    void waitOperationsDone() override {}
    bool startBackup() override { return false; }
    HANDLE instanceEvent() override { return nullptr; }
    HANDLE exitEvent() override { return nullptr; }
};

}  // namespace apptest
