/*
 * Tests MapiIndexingSuspender against an in-memory search service installed through the platform
 * factory. TestSearchService acts as manager, catalog and crawl-scope manager at once, returns
 * itself through shared_from_this, keeps the root list and logs each change call. The suspender is
 * expected to take out roots whose scheme is mapi in any letter case, save, and on resume or
 * destruction add them back in their first order and save again. TearDown clears the factory and
 * OS profile so later tests see the defaults.
 */
#include "shared/MapiIndexingSuspender.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/process/OsProfile.h"

namespace {

// An in-memory search service whose crawl scope records every change.
class TestSearchService : public ISearchManager,
                          public ISearchCatalogManager,
                          public ISearchCrawlScopeManager,
                          public std::enable_shared_from_this<TestSearchService> {
public:
    class Root : public ISearchRoot {
    public:
        explicit Root(CString url) : url_(std::move(url)) {}
        HRESULT get_RootURL(CString& url) override {
            url = url_;
            return S_OK;
        }

    private:
        CString url_;
    };

    class Enumerator : public IEnumSearchRoots {
    public:
        // Takes a copy of the roots when enumeration starts, so adding or removing roots during
        // the walk does not disturb it; Next answers S_FALSE once all are handed out.
        explicit Enumerator(std::vector<std::shared_ptr<ISearchRoot>> roots) : roots_(std::move(roots)) {}
        HRESULT Next(std::shared_ptr<ISearchRoot>& root) override {
            if (next_ == roots_.size()) return S_FALSE;
            root = roots_[next_++];
            return S_OK;
        }

    private:
        std::vector<std::shared_ptr<ISearchRoot>> roots_;
        size_t next_ = 0;
    };

    explicit TestSearchService(const std::vector<const char16_t*>& urls) {
        for (const char16_t* url : urls) roots.push_back(std::make_shared<Root>(url));
    }

    HRESULT GetCatalog(const CString& catalog, std::shared_ptr<ISearchCatalogManager>& result) override {
        calls.push_back("GetCatalog " + catalog.toUtf8());
        // Only the SystemIndex catalog is served; any other name fails with E_FAIL.
        if (catalog != u"SystemIndex") return E_FAIL;
        // shared_from_this needs the service to be owned by a shared_ptr, which install ensures.
        result = shared_from_this();
        return S_OK;
    }
    HRESULT GetCrawlScopeManager(std::shared_ptr<ISearchCrawlScopeManager>& manager) override {
        manager = shared_from_this();
        return S_OK;
    }
    HRESULT EnumerateRoots(std::shared_ptr<IEnumSearchRoots>& result) override {
        result = std::make_shared<Enumerator>(roots);
        return S_OK;
    }
    HRESULT AddRoot(const std::shared_ptr<ISearchRoot>& root) override {
        CString url;
        root->get_RootURL(url);
        calls.push_back("AddRoot " + url.toUtf8());
        roots.push_back(root);
        return S_OK;
    }
    HRESULT RemoveRoot(const CString& url) override {
        calls.push_back("RemoveRoot " + url.toUtf8());
        // Drops every root whose URL matches the given one exactly.
        std::erase_if(roots, [&](const auto& root) {
            CString own;
            root->get_RootURL(own);
            return own == url;
        });
        return S_OK;
    }
    HRESULT SaveAll() override {
        calls.push_back("SaveAll");
        return S_OK;
    }

    // Everything but the catalog look-ups, which every open repeats.
    std::vector<std::string> changes() const {
        std::vector<std::string> result;
        for (const auto& call : calls)
            if (call.rfind("GetCatalog", 0) != 0) result.push_back(call);
        return result;
    }

    std::vector<std::shared_ptr<ISearchRoot>> roots;
    std::vector<std::string> calls;
    // Counts factory calls, that is how many times the service was reached.
    int opened = 0;
};

class SearchScopeGuard : public ::testing::Test {
protected:
    void install(const std::vector<const char16_t*>& urls) {
        service = std::make_shared<TestSearchService>(urls);
        // The factory reads service through this, so it always hands out whichever service install
        // set last.
        platform::setSearchManagerFactory([this](std::shared_ptr<ISearchManager>& manager) {
            ++service->opened;
            manager = service;
            return S_OK;
        });
    }
    void TearDown() override {
        platform::setSearchManagerFactory({});
        platform::resetOsProfile();
    }
    std::shared_ptr<TestSearchService> service;
};

using Calls = std::vector<std::string>;

TEST_F(SearchScopeGuard, TakesOutOnlyMapiRootsAndPutsThemBackInOrder) {
    // xmapi is not a mapi root though it contains the word, MAPI in capitals is one, and the file
    // root stays.
    install({u"file:///C:/Users/", u"mapi://{S-1-5-21}/Inbox/", u"xmapi://not/", u"MAPI://{S-1-5-21}/Outbox/"});
    {
        MapiIndexingSuspender guard;
        guard.suspend();
        EXPECT_EQ(service->changes(),
                  (Calls{"RemoveRoot mapi://{S-1-5-21}/Inbox/", "RemoveRoot MAPI://{S-1-5-21}/Outbox/", "SaveAll"}));
        EXPECT_EQ(service->roots.size(), 2u);
        // The log is cleared after each step so every expectation sees only that step's calls.
        service->calls.clear();
        guard.resume();
        EXPECT_EQ(service->changes(),
                  (Calls{"AddRoot mapi://{S-1-5-21}/Inbox/", "AddRoot MAPI://{S-1-5-21}/Outbox/", "SaveAll"}));
        service->calls.clear();
    }
    // The destructor's resume has nothing left to put back.
    EXPECT_EQ(service->changes(), Calls{});
    EXPECT_EQ(service->roots.size(), 4u);
}

TEST_F(SearchScopeGuard, SavesOnlyWhenSomethingWasFound) {
    install({u"file:///C:/Users/", u"iehistory://{S-1-5-21}/"});
    MapiIndexingSuspender guard;
    guard.suspend();
    guard.resume();
    EXPECT_EQ(service->changes(), Calls{});
    // With no mapi roots neither call changes or saves anything, yet each one still opens the
    // service.
    EXPECT_EQ(service->opened, 2);
}

TEST_F(SearchScopeGuard, TheDestructorPutsTheRootsBackAndASecondSuspendAddsToTheList) {
    install({u"mapi://a/"});
    {
        MapiIndexingSuspender guard;
        guard.suspend();
        // A root added between suspends is taken by the second suspend and kept with the first, so
        // the destructor restores both in the order taken.
        service->roots.push_back(std::make_shared<TestSearchService::Root>(u"Mapi://b/"));
        guard.suspend();
        service->calls.clear();
    }
    EXPECT_EQ(service->changes(), (Calls{"AddRoot mapi://a/", "AddRoot Mapi://b/", "SaveAll"}));
}

TEST_F(SearchScopeGuard, OnOlderSystemsSuspendMakesNoCallAndResumeNoChange) {
    install({u"mapi://a/"});
    // Under the older profile suspend does not even open the service.
    platform::setOsProfile({5, 1, 2600, true});
    MapiIndexingSuspender guard;
    guard.suspend();
    EXPECT_EQ(service->opened, 0);
    EXPECT_TRUE(service->calls.empty());
    guard.resume();
    EXPECT_EQ(service->changes(), Calls{});
    EXPECT_EQ(service->roots.size(), 1u);
}

TEST_F(SearchScopeGuard, WithoutASearchServiceNothingHappens) {
    // With no factory installed openCrawlScopeManager gives null, and suspend and resume do
    // nothing.
    EXPECT_EQ(openCrawlScopeManager(), nullptr);
    MapiIndexingSuspender guard;
    guard.suspend();
    guard.resume();
}

TEST_F(SearchScopeGuard, KeepsTheRootsWhileTheServiceCannotBeReached) {
    install({u"mapi://a/"});
    MapiIndexingSuspender guard;
    guard.suspend();
    // While the factory fails, resume cannot reach the service and keeps its list; after a fresh
    // empty service is installed, the next resume adds the root there and saves.
    platform::setSearchManagerFactory([](std::shared_ptr<ISearchManager>&) { return REGDB_E_CLASSNOTREG; });
    guard.resume();
    install({});
    guard.resume();
    EXPECT_EQ(service->changes(), (Calls{"AddRoot mapi://a/", "SaveAll"}));
}

}  // namespace
