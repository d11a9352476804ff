// The old mail client's identities as they lie on disk, on the simulator's
// registry: which identities are listed, their store roots, and which
// folder files (written by the fixture writer) count as usable.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "MailTestFixture.h"
#include "express/OutlookExpressIdentityList.h"
#include "platform/errors/Faults.h"
#include "platform/mail/oestore/MailClientConfig.h"
#include "support/DbxWriter.h"
#include "support/expressmail/MailboxAccess.h"

namespace {

using namespace OutlookX;
using dbxfix::DbxWriter;
namespace fs = std::filesystem;

// Each test builds its identities and their store folders on the simulated registry through `sim`,
// writes any folder files with DbxWriter, and only then constructs the list or identity it checks.
class OutlookExpressIdentities : public MailStoreTest {
protected:
    // The value is written as REG_EXPAND_SZ, so environment references in it are expanded when
    // read; the expansion test below relies on this.
    void setStoreRoot(const std::string& id, const std::string& root) {
        testsupport::expressmail::setString(platform::oestore::identityStoreKey(CString::fromUtf8(id)).toUtf8(),
                                            "Store Root", root, REG_EXPAND_SZ);
    }

    // With `otherClass`, the file's class is not that of a message folder,
    // as for the folder tree file.
    void writeFile(const std::string& id, const std::string& name, const DbxWriter& writer, bool otherClass = false) {
        std::vector<uint8_t> bytes = writer.bytes();
        // The toggle works on a local copy of the writer's bytes, so the same writer can be
        // written again unchanged.
        if (otherClass) bytes[4] ^= 1;
        // The file goes straight into the identity's store root; the temporary stream is flushed
        // and closed at the end of the statement.
        std::ofstream(fs::path(sim.storeRoot(id)) / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    // A folder file of the folder `folderId`, deleted when `state` is 4.
    void writeFolderFile(const std::string& id, const std::string& name, uint32_t folderId, uint32_t state = 0) {
        DbxWriter writer;
        // The file records which folder it holds and that folder's state, which is how a file is
        // tied to a node of the folder tree.
        writer.setFolderState(state, folderId);
        writeFile(id, name, writer);
    }

    // "Folders.dbx" with one named folder per (id, parent).
    void writeFolderTree(const std::string& id, const std::vector<std::pair<uint32_t, uint32_t>>& folders) {
        DbxWriter writer;
        std::vector<uint32_t> records;
        for (const auto& [folder, parent] : folders)
            records.push_back(writer.addFolder(folder, parent, "F" + std::to_string(folder), ""));
        writer.setFolderIndex(writer.addTree(records, 3).root, static_cast<uint32_t>(records.size()));
        // The tree file is written with the other class, so it is never counted as a message
        // folder itself; the scan tests expect no "Folders" title.
        writeFile(id, "Folders.dbx", writer, true);
    }

    static std::vector<std::string> titlesOf(const COutlookExpressIdentity& identity) {
        std::vector<std::string> titles;
        for (const FolderFileEntry& entry : identity.GetFolderFiles()) {
            // Besides collecting titles, this checks that each title is its path's stem, e.g.
            // ".../Inbox.dbx" must carry "Inbox".
            EXPECT_EQ(fs::path(entry.path.toUtf8()).stem().string(), entry.title.toUtf8());
            titles.push_back(entry.title.toUtf8());
        }
        return titles;
    }

    static std::vector<std::string> userNames(const OutlookExpressIdentityList& list) {
        std::vector<std::string> names;
        for (const auto& identity : list.identities()) names.push_back(identity->GetUserName().toUtf8());
        return names;
    }
};

// With no identity added, the list is empty rather than failing.
TEST_F(OutlookExpressIdentities, NoIdentitiesKeyListsNone) {
    EXPECT_TRUE(OutlookExpressIdentityList(false).identities().empty());
}

TEST_F(OutlookExpressIdentities, StoreRootIsExpandedAndEndsInASeparator) {
    const std::string id = sim.addIdentity("Alice");
    setStoreRoot(id, "%HOME%/x");
    const OutlookExpressIdentityList list(true);
    ASSERT_EQ(list.identities().size(), 1u);
    EXPECT_EQ(list.identities()[0]->GetId().toUtf8(), id);
    // With HOME set to "/home/a", "%HOME%/x" becomes "/home/a/x/": expanded, and with a separator
    // appended.
    EXPECT_EQ(list.identities()[0]->GetStoreRoot().toUtf8(), std::string(std::getenv("HOME")) + "/x/");
}

TEST_F(OutlookExpressIdentities, IdentityWithoutAUsableStoreRootIsLeftOut) {
    sim.addIdentity("Alice");
    sim.removeStoreRoot(sim.addIdentity("No root"));
    setStoreRoot(sim.addIdentity("Windows root"), "C:\\x");
    sim.addIdentity("Bob");
    // The identity with its store root removed and the one whose root is the drive path "C:\x" are
    // dropped; Alice and Bob remain.
    EXPECT_EQ(userNames(OutlookExpressIdentityList(false)), (std::vector<std::string>{"Alice", "Bob"}));
}

// The identities key may answer a listing with an error other than "no
// more" (it was deleted while read, say), and then answers every later
// index the same: the list ends with the identities read before. Only a
// name too long for an identity id is passed over.
TEST_F(OutlookExpressIdentities, ListingErrorsEndTheListWithWhatItHolds) {
    sim.addIdentity("Alice");
    sim.addIdentity("Bob");
    sim.addIdentity("Carol");
    // Listed last: its name sorts after every "{...}" id.
    testsupport::expressmail::setString("Identities\\~" + std::string(60, 'x'), "Username", "Too long");
    const std::vector<std::string> all = userNames(OutlookExpressIdentityList(true));
    // `all` is the fault-free listing that the cases below take their expected names from; the
    // too-long key is not among the three.
    ASSERT_EQ(all.size(), 3u);
    using platform::faults::Rule;
    const struct {
        const char* name;
        Rule rule;
        std::vector<std::string> listed;
    } cases[] = {
        {"key deleted", Rule::always(HRESULT_FROM_WIN32(ERROR_KEY_DELETED)), {}},
        {"access refused from the second name on", Rule::from(2, HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)), {all[0]}},
        {"an invalid handle at the third name",
         Rule::from(3, HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE)),
         {all[0], all[1]}},
        {"the first name too long", Rule::once(HRESULT_FROM_WIN32(ERROR_MORE_DATA)), {all[1], all[2]}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fault on RegEnumKeyExW lasts only for this iteration, so each case starts from a
        // working registry.
        platform::faults::ScopedFault failing("RegEnumKeyExW", c.rule);
        EXPECT_EQ(userNames(OutlookExpressIdentityList(true)), c.listed);
    }
}

TEST_F(OutlookExpressIdentities, DeletedFoldersAndEverythingBelowAreNotListed) {
    const std::string id = sim.addIdentity("Alice");
    // Parents: 2 and 20 under 1, 21 under 20, 22 under 21, 23 under 22, 24 under 2.
    writeFolderTree(id, {{2, 1}, {20, 1}, {21, 20}, {22, 21}, {23, 22}, {24, 2}});
    writeFolderFile(id, "Inbox.dbx", 2);
    writeFolderFile(id, "Kept.dbx", 24);
    // Folder 20 is deleted, so 21, 22 and 23 go with it through their parent chain, while 24 (24,
    // 2, 1) reaches no deleted folder and is kept.
    writeFolderFile(id, "Deleted.dbx", 20, 4);
    writeFolderFile(id, "Child.dbx", 21);
    writeFolderFile(id, "Grandchild.dbx", 22);
    writeFolderFile(id, "Great.dbx", 23);
    DbxWriter otherClass;
    otherClass.setFolderState(0, 30);
    // Other.dbx is a valid file of the other class and Short.dbx is only three bytes; neither is
    // listed.
    writeFile(id, "Other.dbx", otherClass, true);
    std::ofstream(fs::path(sim.storeRoot(id)) / "Short.dbx") << "abc";

    const COutlookExpressIdentity identity(CString::fromUtf8(id), false);
    EXPECT_EQ(titlesOf(identity), (std::vector<std::string>{"Inbox", "Kept"}));
    EXPECT_EQ(identity.GetStoreRoot().toUtf8(), sim.storeRoot(id) + "/");
}

TEST_F(OutlookExpressIdentities, ParentLinksThatLoopThroughADeletedFolderEnd) {
    const std::string id = sim.addIdentity("Alice");
    // Folders 20 and 21 are each other's parents; walking up from 21 reaches deleted 20, so
    // Loop.dbx is dropped and the walk does not go round the loop.
    writeFolderTree(id, {{20, 21}, {21, 20}, {2, 1}});
    writeFolderFile(id, "Deleted.dbx", 20, 4);
    writeFolderFile(id, "Loop.dbx", 21);
    writeFolderFile(id, "Inbox.dbx", 2);
    const COutlookExpressIdentity identity(CString::fromUtf8(id), false);
    EXPECT_EQ(titlesOf(identity), (std::vector<std::string>{"Inbox"}));
}

TEST_F(OutlookExpressIdentities, StoreRootWithoutFolderFilesScansEmpty) {
    const std::string id = sim.addIdentity("Alice");
    const COutlookExpressIdentity identity(CString::fromUtf8(id), false);
    // An empty store root still yields the identity and its user name, with no folder files.
    EXPECT_TRUE(identity.GetFolderFiles().empty());
    EXPECT_EQ(identity.GetUserName(), u"Alice");
}

TEST_F(OutlookExpressIdentities, SkippingTheScanListsNoFolderFile) {
    const std::string id = sim.addIdentity("Alice");
    writeFolderFile(id, "Inbox.dbx", 2);
    // With `true` no folder file is listed even though Inbox.dbx is present; `false` on the same
    // identity finds it.
    EXPECT_TRUE(COutlookExpressIdentity(CString::fromUtf8(id), true).GetFolderFiles().empty());
    EXPECT_EQ(titlesOf(COutlookExpressIdentity(CString::fromUtf8(id), false)), (std::vector<std::string>{"Inbox"}));
}

}  // namespace
