#include "FtpTestDialogs.h"

#include <chrono>
#include <thread>

#include "application/dialogs/FtpTestDialog.h"

std::vector<std::unique_ptr<CWnd>> ftpTestDialog() {
    std::vector<std::unique_ptr<CWnd>> windows;
    auto dialog = std::make_unique<dialogs::CFtpTestDialog>();
    // No server is asked: the worker waits until the dialog goes, which
    // cancels the checks before the first one.
    dialogs::CFtpTestDialog* shown = dialog.get();
    dialog->onWorkerStart = [shown] {
        while (!shown->IsCancelRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    };
    if (!dialog->Create(dialogs::CFtpTestDialog::IDD)) return windows;
    dialog->SendMessage(dialogs::CFtpTestDialog::WM_TEST_POSITION, 40, 0);
    dialog->ShowWindow(SW_SHOWNA);
    windows.push_back(std::move(dialog));
    return windows;
}
