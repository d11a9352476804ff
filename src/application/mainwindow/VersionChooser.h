#pragma once
// The choice of the stored version a restore brings back. The version chooser
// dialog answers unless another chooser is installed (tests install theirs).
#include <optional>

#include "backup/StorageVersionControl.h"
#include "platform/text/WinTypes.h"

class CWnd;

namespace dialogs {

class VersionChooser {
public:
    virtual ~VersionChooser() = default;
    // The chosen version's time (file time ticks, UTC); nothing when the
    // user chose none. `versions` holds at least one.
    virtual std::optional<ULONGLONG> choose(const backup::VersionTimes& versions, CWnd* parent) = 0;
};

// Set and read on the UI thread; null uninstalls.
void installVersionChooser(VersionChooser* chooser);
VersionChooser* installedVersionChooser();

// The installed chooser's answer, else the version chooser dialog's.
std::optional<ULONGLONG> chooseVersion(const backup::VersionTimes& versions, CWnd* parent);

}  // namespace dialogs
