#include "OperationHooks.h"

#include <atomic>

namespace {
std::atomic<OperationRunHooks*> installed{nullptr};
}

void setOperationRunHooks(OperationRunHooks* hooks) {
    installed.store(hooks);
}

OperationRunHooks* operationRunHooks() {
    return installed.load();
}
