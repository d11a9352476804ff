#pragma once
// Guards for conditions that ordinary input cannot produce. A failed check is
// reported on stdout and in a message box, and the caller ends the process.
#include "platform/process/Process.h"

// True when `condition` holds; otherwise reports `text` followed by `line`.
bool CheckAssertion(int condition, const char* text, int line);

// Shows a finished assertion message: debug output, stdout and a task-modal
// box captioned "Assertion error".
void ShowAssertionMessage(const char* message);

#define BRIMVEL_ASSERT(condition)                                                                      \
    do {                                                                                               \
        if (!CheckAssertion(static_cast<int>(static_cast<bool>(condition)),                            \
                            "Assertion condition (" #condition ") failed in the file \"" __FILE__ "\" at line ", \
                            __LINE__))                                                                 \
            ExitProcess(static_cast<UINT>(-1));                                                        \
    } while (false)

// As BRIMVEL_ASSERT, with the condition's reported text given by the caller,
// for checks whose report names the condition as first written.
#define BRIMVEL_REQUIRE(ok, text)                                                                    \
    do {                                                                                             \
        if (!CheckAssertion(static_cast<int>(static_cast<bool>(ok)),                                 \
                            "Assertion condition (" text ") failed in the file \"" __FILE__ "\" at line ", \
                            __LINE__))                                                               \
            ExitProcess(static_cast<UINT>(-1));                                                      \
    } while (false)
