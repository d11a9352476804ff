/*
 * Keeps the installed multi-disc dialog in an atomic pointer, so installing it and asking it need
 * no lock. A request is answered by that dialog, or cancelled when none is installed or
 * BRIMVEL_NONINTERACTIVE is "1".
 */
#include "MultidiskBackupDialog.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace dialogs {
namespace {

std::atomic<CMultidiskBackupDialog*> installed{nullptr};

}  // namespace

void setMultidiskBackupDialog(CMultidiskBackupDialog* dialog) {
    installed.store(dialog);
}

bool AskMultidiskBackup(const MultidiskBackupInfo& info) {
    const char* flag = std::getenv("BRIMVEL_NONINTERACTIVE");
    CMultidiskBackupDialog* dialog = installed.load();
    if (dialog && !(flag && std::string_view(flag) == "1")) return dialog->Ask(info);
    std::fprintf(stderr, "brimvel: disc request cancelled without a user (kind %d, label \"%s\")\n", info.kind,
                 info.labelText.toUtf8().c_str());
    return false;
}

}  // namespace dialogs
