/*
 * Keeps the installed search-manager factory under a mutex and creates managers through it.
 */
#include "platform/shell/SearchIndex.h"

#include <mutex>

namespace platform {
namespace {

std::mutex factoryMutex;
SearchManagerFactory installed;

}  // namespace

void setSearchManagerFactory(SearchManagerFactory factory) {
    std::lock_guard lock(factoryMutex);
    installed = std::move(factory);
}

HRESULT createSearchManager(std::shared_ptr<ISearchManager>& manager) {
    manager.reset();
    SearchManagerFactory factory;
    {
        std::lock_guard lock(factoryMutex);
        // The factory is copied out so it runs without the lock held.
        factory = installed;
    }
    return factory ? factory(manager) : REGDB_E_CLASSNOTREG;
}

}  // namespace platform
