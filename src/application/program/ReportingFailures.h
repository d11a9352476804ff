#pragma once
// What a window's handler cannot do is told to the user; nothing of it
// passes into the toolkit's loop.
#include <exception>

#include "platform/messages/MessageBoxService.h"
#include "prettyui/dialogs/MsgBox.h"
#include "shared/EasyException.h"

namespace dialogs {

// Runs `work`; true when it ended without an exception, else its text was
// shown (OK button, error icon).
template <class Work>
bool reportingFailures(Work&& work) {
    try {
        work();
        return true;
    } catch (const CEasyException& e) {
        ShowMessage(e.GetText(true), CString(), MSG_BUTTONS_OK | MSG_ICON_ERROR, false, nullptr);
    } catch (const std::exception& e) {
        ShowMessage(CString::fromUtf8(e.what()), CString(), MSG_BUTTONS_OK | MSG_ICON_ERROR, false, nullptr);
    }
    return false;
}

}  // namespace dialogs
