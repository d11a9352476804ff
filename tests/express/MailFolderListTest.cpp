/*
 * Checks the folder walk over the simulated mail store. GetOutlookExpressFolders appends to the
 * list it is given: for each identity in turn, an accounts path and then that identity's folders
 * in pre-order. ListSubFolders and ListAllMailFolders replace the list instead. The fixture gives
 * Alice a nested folder tree, and aliceList spells out the list it must yield, so other identities
 * can be judged by what they add to it. The last test checks that the walk pauses an installed
 * change monitor and ends only its own pause.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "MailTestFixture.h"
#include "express/MailFolderList.h"
#include "express/OEChangeMonitor.h"
#include "support/ExpressTestTools.h"

namespace {

namespace fs = std::filesystem;
using namespace OutlookX;

using expresstest::c;

// Adds the components in order; accounts marks the path as an identity's accounts entry, as the
// first item of aliceList shows.
OEFolderPath pathOf(std::initializer_list<const char*> components, bool accounts = false) {
    OEFolderPath path(accounts);
    for (const char* component : components) path.Append(c(component));
    return path;
}

// Paths are compared by their UTF-8 text, so a failing EXPECT_EQ prints readable folder names.
std::vector<std::string> textsOf(const std::vector<OEFolderPath>& paths) {
    std::vector<std::string> texts;
    for (const OEFolderPath& path : paths) texts.push_back(path.ToString().toUtf8());
    return texts;
}

using expresstest::filesBelow;

// Alice's folders in the store's order, and the list they make for her.
class MailFolderListTest : public MailStoreTest {
protected:
    void SetUp() override {
        MailStoreTest::SetUp();
        alice = sim.addIdentity("Alice");
        // Only the deepest folder is named here, yet aliceList expects Inbox and Projects as well,
        // each parent before its children.
        sim.addFolder(alice, "Inbox/Projects/2024");
        sim.addFolder(alice, "Inbox/Old");
        sim.addFolder(alice, "Archive");
    }
    std::vector<std::string> aliceList() const {
        // This is the store's order: the accounts entry, then Inbox and its subtree depth first,
        // then Archive.
        return textsOf({pathOf({"Alice", "Accounts"}, true), pathOf({"Alice", "Inbox"}),
                        pathOf({"Alice", "Inbox", "Projects"}), pathOf({"Alice", "Inbox", "Projects", "2024"}),
                        pathOf({"Alice", "Inbox", "Old"}), pathOf({"Alice", "Archive"})});
    }

    std::string alice;
};

TEST_F(MailFolderListTest, EachIdentityItsAccountsThenItsFoldersInPreOrder) {
    const std::string bob = sim.addIdentity("Bob");
    sim.addFolder(bob, "Sent");
    // The walk must keep entries already in the vector and append after them.
    std::vector<OEFolderPath> folders{pathOf({"Kept"})};
    GetOutlookExpressFolders(folders);
    std::vector<std::string> expected = textsOf({pathOf({"Kept"})});
    for (const std::string& text : aliceList()) expected.push_back(text);
    // Bob was added after Alice, so his accounts entry and folders follow her whole list.
    for (const std::string& text : textsOf({pathOf({"Bob", "Accounts"}, true), pathOf({"Bob", "Sent"})}))
        expected.push_back(text);
    EXPECT_EQ(textsOf(folders), expected);
}

TEST_F(MailFolderListTest, IdentitiesThatAddNothing) {
    const struct {
        const char* name;
        std::function<void(const std::string&)> spoil;
    } cases[] = {
        {"no folders", [](const std::string&) {}},
        {"damaged store",
         [&](const std::string& carol) {
             sim.addFolder(carol, "Inbox");
             sim.damageFolderTable(carol);
         }},
        {"user name not text",
         [&](const std::string& carol) {
             sim.addFolder(carol, "Inbox");
             sim.setUserNameDword(carol, 7);
         }},
        {"store not opened",
         [&](const std::string& carol) {
             sim.addFolder(carol, "Inbox");
             sim.removeStoreRoot(carol);
         }},
    };
    int round = 0;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // A fresh Carol each round, numbered by round, so no two rounds share an identity.
        const std::string carol = sim.addIdentity("Carol" + std::to_string(++round));
        test.spoil(carol);
        // Snapshots the store's files to show that the walk writes nothing, even to a damaged
        // store.
        const auto before = filesBelow(sim.storeRoot(carol));
        std::vector<OEFolderPath> folders;
        GetOutlookExpressFolders(folders);
        // Whatever was spoiled, the list is Alice's alone, with no entry for Carol, not even an
        // accounts path.
        EXPECT_EQ(textsOf(folders), aliceList());
        EXPECT_EQ(filesBelow(sim.storeRoot(carol)), before);
        // Makes this Carol's user name unreadable, so she stays out of every later round's list.
        sim.setUserNameDword(carol, 7);
    }
}

TEST_F(MailFolderListTest, ALeafListsItselfOnly) {
    StoreNamespace store;
    ASSERT_TRUE(SUCCEEDED(store.InitIdentity(c(alice))));
    // The stale entry shows that the list is replaced, not appended to.
    std::vector<OEFolderPath> paths{pathOf({"Stale"})};
    // Archive has no subfolders, so the call reports false and the vector is emptied.
    EXPECT_FALSE(ListSubFolders(store, sim.addFolder(alice, "Archive"), paths));
    EXPECT_TRUE(paths.empty());
    EXPECT_TRUE(ListSubFolders(store, sim.addFolder(alice, "Inbox/Projects"), paths));
    // Paths come back relative to the folder asked about, so only "2024" appears.
    EXPECT_EQ(textsOf(paths), textsOf({pathOf({"2024"})}));
}

// Without the fixture there are no identities: the walk appends nothing, while ListAllMailFolders
// reports false and clears the vector.
TEST(MailFolderList, NoIdentitiesLeaveTheListAlone) {
    testsupport::ExpressMailSim sim;
    std::vector<OEFolderPath> folders{pathOf({"Kept"})};
    GetOutlookExpressFolders(folders);
    EXPECT_EQ(textsOf(folders), textsOf({pathOf({"Kept"})}));
    EXPECT_FALSE(ListAllMailFolders(folders));
    EXPECT_TRUE(folders.empty());
}

// The walk pauses the monitor and lets it run again, but never ends a pause
// someone else holds.
TEST_F(MailFolderListTest, TheMonitorRunsAgainAfterTheWalk) {
    OEChangeMonitor monitor;
    // Installed so the walk finds it, and uninstalled at the end so later tests see no monitor.
    OEChangeMonitor::Install(&monitor);
    monitor.SetFolders({pathOf({"Alice", "Inbox"})});
    monitor.Start();
    ASSERT_TRUE(monitor.IsRunning());
    std::vector<OEFolderPath> folders;
    {
        // This pause is held for the scope; the walk inside must not end it, so the monitor stays
        // stopped.
        const OEChangeMonitorRestart pause;
        GetOutlookExpressFolders(folders);
        EXPECT_FALSE(monitor.IsRunning());
    }
    // Leaving the scope ends the outer pause, and the monitor runs again.
    EXPECT_TRUE(monitor.IsRunning());
    GetOutlookExpressFolders(folders);
    EXPECT_TRUE(monitor.IsRunning());
    // Both walks appended to the same vector, so Alice's list appears twice.
    EXPECT_EQ(folders.size(), 2 * aliceList().size());
    monitor.Stop();
    monitor.Shutdown();
    OEChangeMonitor::Install(nullptr);
}

}  // namespace
