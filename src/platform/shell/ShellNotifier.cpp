/*
 * Routes SHChangeNotify to the installed ShellNotifier through an atomic pointer and passes the
 * items on as integers; with none installed, the call does nothing.
 */
#include "platform/shell/ShellNotifier.h"

#include <atomic>

namespace {

std::atomic<platform::ShellNotifier*> installedNotifier{nullptr};

}  // namespace

namespace platform {

void setShellNotifier(ShellNotifier* notifier) { installedNotifier.store(notifier); }

}  // namespace platform

void SHChangeNotify(LONG eventId, UINT flags, const void* item1, const void* item2) {
    if (auto* notifier = installedNotifier.load())
        notifier->changeNotify(eventId, flags, reinterpret_cast<intptr_t>(item1), reinterpret_cast<intptr_t>(item2));
}
