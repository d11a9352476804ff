#pragma once
// Change subscriptions of open keys. One thread per process watches the hive
// folders with inotify (changes by other processes) and is woken directly by
// this process's own writes; it compares each subscribed key with what it was
// when the subscription was made.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/registry/Registry.h"
#include "platform/registry/RegistryStore.h"

namespace platform::registry {

LONG subscribeChange(uintptr_t handle, const HiveRef& hive, const std::vector<std::u16string>& path, bool subtree,
                     DWORD filter, RegChangeCallback onChange);
// A closed handle's subscriptions fire once more and end.
void handleClosed(uintptr_t handle);

}  // namespace platform::registry
