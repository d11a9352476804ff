#pragma once
// Keeps the desktop search indexer away from the mail stores while they are
// backed up: the "mapi:" roots of its crawl scope are taken out and put back
// afterwards. Only on Vista or later; where no search service exists the
// guard does nothing.
#include <memory>
#include <utility>
#include <vector>

#include "platform/shell/SearchIndex.h"
#include "platform/text/CString.h"

// The crawl-scope manager of the "SystemIndex" catalog; null when any step
// fails.
std::shared_ptr<ISearchCrawlScopeManager> openCrawlScopeManager();

class MapiIndexingSuspender {
public:
    using Roots = std::vector<std::pair<std::shared_ptr<ISearchRoot>, CString>>;

    MapiIndexingSuspender() = default;
    ~MapiIndexingSuspender();
    MapiIndexingSuspender(const MapiIndexingSuspender&) = delete;
    MapiIndexingSuspender& operator=(const MapiIndexingSuspender&) = delete;

    // Removes the MAPI roots and remembers them; a second call adds to the list.
    void suspend();
    // Puts the remembered roots back, in the order they were removed.
    void resume();

    // The roots of the crawl scope with their URLs; for the protocol "MAPI"
    // only those whose URL begins with "mapi:" (A-Z folded).
    static Roots findMapiRoots(ISearchCrawlScopeManager& manager, const CString& protocol);

private:
    Roots removed_;
};
