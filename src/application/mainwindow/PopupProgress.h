#pragma once
// The small progress window shown during runs the user did not start by hand.
// The main window reaches it only through this hook; the popup progress
// dialog implements it and installs itself. With none installed it is never
// shown.
#include <cstdint>

#include "platform/text/CString.h"

namespace dialogs {

class PopupProgress {
public:
    virtual ~PopupProgress() = default;
    virtual bool IsShown() const = 0;
    virtual void ShowPopup() = 0;
    virtual void HidePopup() = 0;
    virtual void SetProgress(std::uint64_t done, std::uint64_t total, const CString& item) = 0;
};

// Set and read on the UI thread; null uninstalls.
void installPopupProgress(PopupProgress* popup);
PopupProgress* installedPopupProgress();

}  // namespace dialogs
