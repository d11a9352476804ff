/*
 * Exercises StoreNamespace against the simulated mail client: InitIdentity opens an identity's
 * store by briefly making it "Default User ID" and then restoring the old default, and every walk
 * or path call needs a successful InitIdentity first. Folder and message walks report through
 * Visitor callbacks; Recorder logs what it sees and can stop a walk or throw from it, and Keyer
 * keys messages the way the mail backup does. registryFiles snapshots the simulated registry so
 * that a test can prove nothing was written. Simulator counters and fault points check that
 * enumerations are closed, records freed and only the needed folders created.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>

#include "MailTestFixture.h"
#include "express/MessageKey.h"
#include "express/StoreNamespace.h"
#include "support/ExpressTestTools.h"

namespace {

namespace fs = std::filesystem;
using namespace OutlookX;
using testsupport::ExpressPoint;
using testsupport::MessageBuilder;
using testsupport::ScopedExpressFault;

using expresstest::c;

OEFolderPath pathOf(std::initializer_list<const char*> components) {
    OEFolderPath path;
    // The first component is the identity's user name, e.g. {"Alice", "Inbox"} names Alice's
    // Inbox.
    for (const char* component : components) path.Append(c(component));
    return path;
}

// Every file below the registry's folder with its time and bytes: equal
// before and after when nothing was written.
std::map<std::string, std::pair<fs::file_time_type, std::string>> registryFiles() {
    std::map<std::string, std::pair<fs::file_time_type, std::string>> files;
    // The simulated registry lives as files below XDG_CONFIG_HOME; comparing write times as well
    // as contents catches a rewrite of identical bytes.
    for (const auto& entry : fs::recursive_directory_iterator(getenv("XDG_CONFIG_HOME"))) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        files[entry.path().string()] = {entry.last_write_time(), std::string(std::istreambuf_iterator<char>(in), {})};
    }
    return files;
}

// Records what it visits; stops after `stopAfter` visits or throws at visit
// `throwAt` (counting from 1; 0: never).
class Recorder final : public StoreNamespace::Visitor {
public:
    bool VisitFolder(StoreNamespace*, const OEFolderPath& path, const CString& name, STOREFOLDERID) override {
        // Entries read "path|name", e.g. "Alice/Sent|Sent" for Sent under Alice's root.
        folders.push_back(path.Join(u'/', false).toUtf8() + "|" + name.toUtf8());
        return next();
    }
    bool VisitMessage(StoreNamespace*, const MESSAGEPROPS& props, IStoreFolder* folder, void* caller) override {
        EXPECT_NE(folder, nullptr);
        // Every test passes the recorder itself as the caller value, so this checks that the value
        // is handed through unchanged.
        EXPECT_EQ(caller, this);
        messages.push_back(props.pszSubject ? props.pszSubject : "");
        return next();
    }

    size_t stopAfter = 0;
    size_t throwAt = 0;
    std::vector<std::string> folders;
    std::vector<std::string> messages;

private:
    bool next() {
        ++visits_;
        // The throw is checked before the stop, so throwAt wins when both hit the same visit.
        if (visits_ == throwAt) throw std::logic_error("visitor failed");
        // With stopAfter 2, the first visit returns true (1 < 2) and the second returns false, so
        // the walk ends with exactly two recorded.
        return stopAfter == 0 || visits_ < stopAfter;
    }
    size_t visits_ = 0;
};

// Keys every message it visits, as the mail backup does, and keeps its
// subject.
class Keyer final : public StoreNamespace::Visitor {
public:
    bool VisitFolder(StoreNamespace*, const OEFolderPath&, const CString&, STOREFOLDERID) override { return true; }
    bool VisitMessage(StoreNamespace*, const MESSAGEPROPS& props, IStoreFolder* folder, void*) override {
        keys.insert(OEStore::MakeMessageKey(folder, props.dwMessageId));
        subjects.push_back(props.pszSubject ? props.pszSubject : "");
        return true;
    }

    // A set, so two messages with equal keys would leave fewer keys than messages.
    std::set<OEStore::MessageKey> keys;
    std::vector<std::string> subjects;
};

class StoreNamespaceTest : public MailStoreTest {
protected:
    void SetUp() override {
        MailStoreTest::SetUp();
        // Alice is added first and is the default that every test expects to be restored.
        alice = sim.addIdentity("Alice");
        bob = sim.addIdentity("Bob");
    }
    std::string defaultId() const {
        // "(none)" stands in for a missing value, so a removed default compares unequal to any id.
        return testsupport::expressmail::readString("Identities", "Default User ID").value_or("(none)");
    }

    std::string alice, bob;
};

TEST_F(StoreNamespaceTest, InitIdentityOpensTheIdentityAndPutsTheDefaultBack) {
    StoreNamespace store;
    // Bob is opened once while Alice stays the default afterwards and her store is never opened.
    EXPECT_EQ(store.InitIdentity(c(bob)), S_OK);
    EXPECT_EQ(store.GetIdentityId(), c(bob));
    EXPECT_EQ(defaultId(), alice);
    EXPECT_EQ(sim.storeOpens(bob), 1u);
    EXPECT_EQ(sim.storeOpens(alice), 0u);

    // Already the default: nothing is written.
    const auto before = registryFiles();
    EXPECT_EQ(store.InitIdentity(c(alice)), S_OK);
    EXPECT_EQ(store.GetIdentityId(), c(alice));
    // The registry snapshot is unchanged: when the identity is already the default, nothing is
    // switched or restored.
    EXPECT_EQ(registryFiles(), before);
}

TEST_F(StoreNamespaceTest, FailedInitIdentityLeavesTheDefaultAndNoStore) {
    StoreNamespace store;
    Recorder recorder;
    {
        ScopedExpressFault fault(ExpressPoint::Initialize);
        // The store fails to open, so the call fails, the default comes back and no identity is
        // held.
        EXPECT_EQ(store.InitIdentity(c(bob)), E_FAIL);
    }
    EXPECT_EQ(defaultId(), alice);
    EXPECT_EQ(store.GetIdentityId(), CString());
    EXPECT_FALSE(store.EnumSubFolders(recorder, FOLDERID_ROOT, pathOf({"Bob"})));

    // Not installed: the registry is not touched.
    sim.uninstall();
    auto before = registryFiles();
    EXPECT_EQ(store.InitIdentity(c(bob)), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(registryFiles(), before);
    sim.install();

    // No "Default User ID": E_FAIL and no store opened.
    sim.removeDefaultUserId();
    before = registryFiles();
    EXPECT_EQ(store.InitIdentity(c(bob)), E_FAIL);
    EXPECT_EQ(registryFiles(), before);
    // The count is still 1, from the faulted open above: without a default, no store is even
    // tried.
    EXPECT_EQ(sim.calls(ExpressPoint::Initialize), 1u);
    EXPECT_EQ(sim.storeOpens(bob), 0u);
    EXPECT_FALSE(store.EnumMessages(recorder, FOLDERID_ROOT, &recorder, true));
    CComPtr<IStoreFolder> folder;
    EXPECT_FALSE(store.OpenFolderByPath(pathOf({"Bob"}), folder));
    EXPECT_TRUE(recorder.folders.empty());
    EXPECT_TRUE(recorder.messages.empty());
}

// Whichever step fails, the store opened before is let go and no identity
// is claimed; a switch that cannot be written opens nothing.
TEST_F(StoreNamespaceTest, FailedStepsLeaveNoStoreAndNoIdentity) {
    const struct {
        const char* step;
        std::function<void(testsupport::ExpressMailSim&)> fail;
        HRESULT result;
    } cases[] = {
        {"no default", [](auto& s) { s.removeDefaultUserId(); }, E_FAIL},
        {"no class", [](auto& s) { s.uninstall(); }, REGDB_E_CLASSNOTREG},
        {"switch not written",
         [](auto&) { platform::faults::arm("RegSetValueExW", platform::faults::Rule::once(HRESULT_FROM_WIN32(5))); },
         E_FAIL},
        {"store not opened", [](auto& s) { s.armFault(ExpressPoint::Initialize); }, E_FAIL},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.step);
        StoreNamespace store;
        // Each case starts from an open Alice store, so the failed switch must also let that store
        // go.
        ASSERT_EQ(store.InitIdentity(c(alice)), S_OK);
        test.fail(sim);
        EXPECT_EQ(store.InitIdentity(c(bob)), test.result);
        EXPECT_EQ(store.GetIdentityId(), CString());
        CComPtr<IStoreFolder> folder;
        EXPECT_FALSE(store.OpenFolderByPath(pathOf({"Alice"}), folder));
        EXPECT_EQ(sim.storeOpens(bob), 0u);
        // Faults, installation and the default are put back so the next case starts from the same
        // state.
        platform::faults::reset();
        sim.install();
        sim.setDefaultUserId(alice);
    }
    EXPECT_EQ(defaultId(), alice);
}

TEST_F(StoreNamespaceTest, IsStoreNamespaceAvailableFollowsTheClassAndTouchesNoIdentity) {
    const auto before = registryFiles();
    EXPECT_TRUE(IsStoreNamespaceAvailable());
    // Availability is decided without opening a store or writing to the registry.
    EXPECT_EQ(sim.calls(ExpressPoint::Initialize), 0u);
    EXPECT_EQ(registryFiles(), before);
    sim.uninstall();
    EXPECT_FALSE(IsStoreNamespaceAvailable());
}

TEST_F(StoreNamespaceTest, FolderWalksListInStoreOrderWithUtf8Names) {
    sim.addFolder(alice, "Sent");
    sim.addFolder(alice, "Inbox/Sub");
    sim.addFolder(alice, "Entwürfe");
    StoreNamespace store;
    ASSERT_EQ(store.InitIdentity(c(alice)), S_OK);
    Recorder all;
    EXPECT_TRUE(store.EnumSubFolders(all, FOLDERID_ROOT, pathOf({"Alice"})));
    // Listed in the store's order, not sorted, and only direct children: Inbox/Sub does not
    // appear.
    EXPECT_EQ(all.folders,
              (std::vector<std::string>{"Alice/Sent|Sent", "Alice/Inbox|Inbox", "Alice/Entwürfe|Entwürfe"}));

    Recorder stopping;
    stopping.stopAfter = 2;
    EXPECT_FALSE(store.EnumSubFolders(stopping, FOLDERID_ROOT, pathOf({"Alice"})));
    EXPECT_EQ(stopping.folders.size(), 2u);
    // An early stop still closes the enumeration, so the open count is back where the fixture
    // expects it.
    EXPECT_EQ(sim.counters().openEnumerations, walks_);

    Recorder throwing;
    throwing.throwAt = 1;
    // The visitor's exception propagates out of the walk, yet the enumeration is still closed.
    EXPECT_THROW(store.EnumSubFolders(throwing, FOLDERID_ROOT, pathOf({"Alice"})), std::logic_error);
    EXPECT_EQ(sim.counters().openEnumerations, walks_);

    Recorder none;
    // A folder with no subfolders walks successfully with no visits.
    EXPECT_TRUE(store.EnumSubFolders(none, sim.addFolder(alice, "Sent"), pathOf({"Alice", "Sent"})));
    EXPECT_TRUE(none.folders.empty());
}

TEST_F(StoreNamespaceTest, MessageWalksFreeEveryRecordAndCloseOnEveryExit) {
    const uint32_t inbox = sim.addFolder(alice, "Inbox");
    const uint32_t empty = sim.addFolder(alice, "Empty");
    for (const char* subject : {"one", "two", "three"})
        sim.addMessage(alice, "Inbox", MessageBuilder().subject(subject).build());
    StoreNamespace store;
    ASSERT_EQ(store.InitIdentity(c(alice)), S_OK);
    // Each delivered message record must be matched by a free, whichever way the walk ends.
    const auto freedAll = [&] { return sim.counters().messagesDelivered == sim.counters().messagePropsFreed; };

    Recorder all;
    EXPECT_TRUE(store.EnumMessages(all, inbox, &all, true));
    EXPECT_EQ(all.messages, (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_TRUE(freedAll());

    Recorder stopping;
    stopping.stopAfter = 2;
    EXPECT_FALSE(store.EnumMessages(stopping, inbox, &stopping, false));
    EXPECT_EQ(stopping.messages.size(), 2u);
    EXPECT_TRUE(freedAll());
    EXPECT_EQ(sim.counters().openEnumerations, walks_);

    Recorder throwing;
    throwing.throwAt = 2;
    // A throw at the second message still frees both records delivered so far and closes the
    // enumeration.
    EXPECT_THROW(store.EnumMessages(throwing, inbox, &throwing, true), std::logic_error);
    EXPECT_TRUE(freedAll());
    EXPECT_EQ(sim.counters().openEnumerations, walks_);

    Recorder none;
    EXPECT_TRUE(store.EnumMessages(none, empty, &none, true));
    {
        // An unreadable folder is not an empty one.
        ScopedExpressFault fault(ExpressPoint::GetFirstMessage);
        // A failure to read the first message returns false, unlike the empty folder above, which
        // returns true.
        EXPECT_FALSE(store.EnumMessages(none, inbox, &none, true));
    }
    {
        ScopedExpressFault fault(ExpressPoint::OpenFolder);
        EXPECT_FALSE(store.EnumMessages(none, inbox, &none, true));
    }
    EXPECT_TRUE(none.messages.empty());
}

TEST_F(StoreNamespaceTest, AKeyedWalkReadsTheTableOnceAndNoMessageWhole) {
    constexpr uint32_t kMessages = 200;
    constexpr uint32_t kSize = 1 << 20;
    const uint32_t inbox = sim.addFolder(alice, "Inbox");
    // Half are keyed by their fields, half by their first bytes.
    std::vector<std::string> heads;
    std::vector<std::string> subjects;
    for (uint32_t i = 0; i < kMessages; ++i) {
        subjects.push_back("message " + std::to_string(i));
        // Even-numbered messages carry a Message-ID; odd ones have none and must be keyed from
        // their bytes.
        const std::string id = i % 2 ? "" : "Message-ID: <" + std::to_string(i) + "@x>\r\n";
        heads.push_back(id + "Subject: " + subjects.back() + "\r\n\r\nbody\r\n");
    }
    sim.addLargeMessages(alice, "Inbox", heads, kSize);
    StoreNamespace store;
    ASSERT_EQ(store.InitIdentity(c(alice)), S_OK);

    const testsupport::ExpressMailSim::Counters before = sim.counters();
    Keyer keyer;
    EXPECT_TRUE(store.EnumMessages(keyer, inbox, &keyer, true));
    const testsupport::ExpressMailSim::Counters after = sim.counters();
    EXPECT_EQ(keyer.subjects, subjects);
    EXPECT_EQ(keyer.keys.size(), kMessages);
    // The whole walk reads the folder's message table exactly once.
    EXPECT_EQ(after.messageTableReads - before.messageTableReads, 1u);
    // Each message costs a small part of itself: its head and, without a
    // Message-ID, the bytes its key is made of.
    EXPECT_LT(after.messageBytesRead - before.messageBytesRead, uint64_t{kMessages} * kSize / 16);
}

TEST_F(StoreNamespaceTest, OpenFolderByPath) {
    sim.addFolder(alice, "Inbox/Projects");
    const uint32_t twin = sim.addCaseTwin(alice, "Inbox", "PROJECTS");
    // `first` is the id for "Inbox/Projects"; the case twin "PROJECTS" sits beside it under Inbox.
    const uint32_t first = sim.addFolder(alice, "Inbox/Projects");
    StoreNamespace store;
    ASSERT_EQ(store.InitIdentity(c(alice)), S_OK);
    const auto idOf = [](IStoreFolder* folder) {
        FOLDERPROPS props;
        props.cbSize = sizeof props;
        EXPECT_EQ(folder->GetFolderProperties(0, &props), S_OK);
        return props.dwFolderId;
    };
    CComPtr<IStoreFolder> folder;
    ASSERT_TRUE(store.OpenFolderByPath(pathOf({"Alice"}), folder));
    EXPECT_EQ(idOf(folder), FOLDERID_ROOT);
    for (const char* name : {"projects", "PROJECTS"}) {
        // Name matching ignores case ("INBOX" finds Inbox), and both spellings resolve to `first`,
        // never to the twin.
        ASSERT_TRUE(store.OpenFolderByPath(pathOf({"Alice", "INBOX", name}), folder));
        EXPECT_EQ(idOf(folder), first);
        EXPECT_NE(idOf(folder), twin);
    }
    EXPECT_FALSE(store.OpenFolderByPath(pathOf({"Alice", "Inbox", "Missing"}), folder));
    // A failed lookup leaves the out-pointer null.
    EXPECT_EQ(folder, nullptr);
    // Only whole names match: "Project" does not find "Projects", and an empty path fails.
    EXPECT_FALSE(store.OpenFolderByPath(pathOf({"Alice", "Inbox", "Project"}), folder));
    EXPECT_FALSE(store.OpenFolderByPath(OEFolderPath(), folder));
}

TEST_F(StoreNamespaceTest, CreateFolderPathMakesOnlyTheMissingFolders) {
    const uint32_t inbox = sim.addFolder(alice, "Inbox");
    StoreNamespace store;
    ASSERT_EQ(store.InitIdentity(c(alice)), S_OK);
    CComPtr<IStoreFolder> folder;
    ASSERT_TRUE(store.CreateFolderPath(pathOf({"Alice", "inbox"}), std::addressof(folder)));
    ASSERT_NE(folder, nullptr);
    // "inbox" matches the existing Inbox regardless of case, so nothing is created.
    EXPECT_EQ(sim.calls(ExpressPoint::CreateFolder), 0u);

    ASSERT_TRUE(store.CreateFolderPath(pathOf({"Alice", "Inbox", "Sub", "Deep", "Ünter"}), nullptr));
    // Sub, Deep and Ünter are created, parent before child, which the rising ids below confirm.
    EXPECT_EQ(sim.calls(ExpressPoint::CreateFolder), 3u);
    const auto made = testsupport::expressmail::openStore(alice);
    const uint32_t sub = testsupport::expressmail::findFolder(*made, "Inbox/Sub");
    const uint32_t deep = testsupport::expressmail::findFolder(*made, "Inbox/Sub/Deep");
    const uint32_t under = testsupport::expressmail::findFolder(*made, "Inbox/Sub/Deep/Ünter");
    EXPECT_EQ(made->folder(sub).parent, inbox);
    EXPECT_LT(sub, deep);
    EXPECT_LT(deep, under);

    {
        ScopedExpressFault fault(ExpressPoint::CreateFolder);
        EXPECT_FALSE(store.CreateFolderPath(pathOf({"Alice", "Other"}), std::addressof(folder)));
        // A failed create reports false and leaves the folder null.
        EXPECT_EQ(folder, nullptr);
    }
    // A missing first folder: it and every folder below it.
    ASSERT_TRUE(store.CreateFolderPath(pathOf({"Alice", "Other", "Child"}), std::addressof(folder)));
    // 6 = 3 from before, plus 1 for the faulted attempt, plus 2 for Other and Child.
    EXPECT_EQ(sim.calls(ExpressPoint::CreateFolder), 6u);
    const auto after = testsupport::expressmail::openStore(alice);
    EXPECT_EQ(after->folder(testsupport::expressmail::findFolder(*after, "Other/Child")).name, "Child");
    // An empty path creates nothing and reports false.
    EXPECT_FALSE(store.CreateFolderPath(OEFolderPath(), nullptr));
}

}  // namespace
