#pragma once
#include "SEException.h"

// The report after a thread procedure caught a CSE; `place` names the thread
// or method ("[ProfileManager::save_loop]"). Turns the current user's overlay
// icons off first, since a fault is most often met while serving them.
// Throws std::runtime_error when the settings are not there, and then
// reports nothing.
void reportSEHException(const char16_t* place, const CSE& e);
