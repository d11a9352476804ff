#pragma once
// The desktop search index's crawl scope, in the shape of the Windows Search
// interfaces: a search manager gives a catalog, the catalog its crawl-scope
// manager, which lists, removes and adds roots. Counted references are
// shared pointers. No desktop search service is connected on Linux, so
// creating the manager fails unless a test installs a service.
#include <functional>
#include <memory>

#include "platform/com/Com.h"
#include "platform/text/CString.h"

class ISearchRoot {
public:
    virtual ~ISearchRoot() = default;
    virtual HRESULT get_RootURL(CString& url) = 0;
};

class IEnumSearchRoots {
public:
    virtual ~IEnumSearchRoots() = default;
    // One root at a time: S_OK with a root, S_FALSE at the end.
    virtual HRESULT Next(std::shared_ptr<ISearchRoot>& root) = 0;
};

class ISearchCrawlScopeManager {
public:
    virtual ~ISearchCrawlScopeManager() = default;
    virtual HRESULT EnumerateRoots(std::shared_ptr<IEnumSearchRoots>& roots) = 0;
    virtual HRESULT AddRoot(const std::shared_ptr<ISearchRoot>& root) = 0;
    virtual HRESULT RemoveRoot(const CString& url) = 0;
    virtual HRESULT SaveAll() = 0;
};

class ISearchCatalogManager {
public:
    virtual ~ISearchCatalogManager() = default;
    virtual HRESULT GetCrawlScopeManager(std::shared_ptr<ISearchCrawlScopeManager>& manager) = 0;
};

class ISearchManager {
public:
    virtual ~ISearchManager() = default;
    virtual HRESULT GetCatalog(const CString& catalog, std::shared_ptr<ISearchCatalogManager>& result) = 0;
};

namespace platform {

using SearchManagerFactory = std::function<HRESULT(std::shared_ptr<ISearchManager>& manager)>;
// Stands in for creating the search manager class; an empty factory (the
// default) means no search service: REGDB_E_CLASSNOTREG.
void setSearchManagerFactory(SearchManagerFactory factory);
HRESULT createSearchManager(std::shared_ptr<ISearchManager>& manager);

}  // namespace platform
