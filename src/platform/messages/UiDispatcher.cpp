/*
 * Keeps the installed dispatcher in one atomic pointer, set and read from any thread without a
 * lock.
 */
#include "platform/messages/UiDispatcher.h"

#include <atomic>

namespace platform {
namespace {
std::atomic<UiDispatcher*> installed{nullptr};
}

void setUiDispatcher(UiDispatcher* dispatcher) {
    installed.store(dispatcher);
}

UiDispatcher* uiDispatcher() {
    return installed.load();
}

}  // namespace platform
