/*
 * Reports a caught CSE. It first fetches the installed settings writer and turns overlay icons off
 * for the current-user profile. It then builds a text from the place, the last error and the CSE's
 * report. That text goes to the debugger output and to an OK message box.
 */
#include "SehReport.h"

#include <stdexcept>

#include "SettingsHook.h"
#include "platform/errors/LastError.h"
#include "platform/messages/MessageBoxService.h"
#include "platform/process/Process.h"

void reportSEHException(const char16_t* place, const CSE& e) {
    SettingsWriter* writer = settingsWriter();
    if (!writer) throw std::runtime_error("[ settings::get ] can't get ProfileManager instance");
    writer->setBool(u"Use Overlay Icons", false, u"__CurrentUser_PROFILE_ID__");
    const CString text = FormatString(u"\n%s\nSEH exception is catched. GetLastError is: 0x%x,%s", place,
                                      GetLastError(), e.GetReport());
    OutputDebugStringW(text);
    platform::MessageBoxRequest box;
    box.text = text;
    box.caption = u"An unknown error occured: " + text;
    box.type = MB_OK;
    platform::showMessageBox(box);
}
