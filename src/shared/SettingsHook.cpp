/*
 * One atomic pointer holds the installed writer, so installing, clearing and reading need no lock.
 */
#include "SettingsHook.h"

#include <atomic>

namespace {
std::atomic<SettingsWriter*> installed{nullptr};
}

void setSettingsWriter(SettingsWriter* writer) { installed.store(writer); }

SettingsWriter* settingsWriter() { return installed.load(); }
