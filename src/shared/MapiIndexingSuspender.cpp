/*
 * Takes the "mapi:" roots out of the desktop search index's crawl scope and puts them back later.
 * suspend opens the crawl-scope manager of the "SystemIndex" catalog, records each matching root
 * in removed_ and removes it. resume reopens the manager and adds every recorded root back.
 * Changes are saved only when a root was actually removed or restored. The destructor calls
 * resume, so the roots return when the guard leaves scope.
 */
#include "MapiIndexingSuspender.h"

#include "WindowsVersion.h"

std::shared_ptr<ISearchCrawlScopeManager> openCrawlScopeManager() {
    std::shared_ptr<ISearchManager> manager;
    if (FAILED(platform::createSearchManager(manager)) || !manager) return nullptr;
    std::shared_ptr<ISearchCatalogManager> catalog;
    if (FAILED(manager->GetCatalog(u"SystemIndex", catalog)) || !catalog) return nullptr;
    std::shared_ptr<ISearchCrawlScopeManager> scope;
    if (FAILED(catalog->GetCrawlScopeManager(scope))) return nullptr;
    return scope;
}

MapiIndexingSuspender::~MapiIndexingSuspender() {
    resume();
}

MapiIndexingSuspender::Roots MapiIndexingSuspender::findMapiRoots(ISearchCrawlScopeManager& manager,
                                                                  const CString& protocol) {
    Roots roots;
    std::shared_ptr<IEnumSearchRoots> list;
    if (FAILED(manager.EnumerateRoots(list)) || !list) return roots;
    for (;;) {
        std::shared_ptr<ISearchRoot> root;
        // Anything but S_OK, such as the end of the list, stops the walk; a root whose URL cannot
        // be read is skipped.
        if (list->Next(root) != S_OK || !root) break;
        CString url;
        if (FAILED(root->get_RootURL(url))) continue;
        if (protocol == u"MAPI" && url.Left(5).CompareNoCase(u"mapi:") != 0) continue;
        roots.emplace_back(std::move(root), url);
    }
    return roots;
}

void MapiIndexingSuspender::suspend() {
    if (!isVistaOrLater()) return;
    const auto manager = openCrawlScopeManager();
    if (!manager) return;
    const Roots found = findMapiRoots(*manager, u"MAPI");
    for (const auto& root : found) {
        removed_.push_back(root);
        manager->RemoveRoot(root.second);
    }
    if (!found.empty()) manager->SaveAll();
}

void MapiIndexingSuspender::resume() {
    const auto manager = openCrawlScopeManager();
    // Without a manager removed_ is kept, so a later call (the destructor's) can still put the
    // roots back.
    if (!manager) return;
    for (const auto& root : removed_) manager->AddRoot(root.first);
    if (!removed_.empty()) manager->SaveAll();
    removed_.clear();
}
