/*
 * Turns a failed check into one message (text then line number) and sends it to the debugger,
 * stdout and a message box; the macros end the process.
 */
#include "Assertion.h"

#include <cstdio>
#include <string>

#include "platform/messages/MessageBoxService.h"

bool CheckAssertion(int condition, const char* text, int line) {
    if (condition) return true;
    // A null text still gives the line.
    const std::string message = std::string(text ? text : "") + std::to_string(line);
    ShowAssertionMessage(message.c_str());
    return false;
}

void ShowAssertionMessage(const char* message) {
    OutputDebugStringA(message);
    OutputDebugStringA("\n");
    std::printf("%s\n", message);
    std::fflush(stdout);
    platform::MessageBoxRequest box;
    box.text = CString::fromUtf8(message);
    box.caption = u"Assertion error";
    box.type = MB_OK | MB_TASKMODAL;
    platform::showMessageBox(box);
}
