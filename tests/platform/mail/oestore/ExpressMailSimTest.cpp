/*
 * Builds mailboxes with ExpressMailSim and reads them back through the COM store interfaces,
 * checking that identities, folders, messages, registry values and account files come back as they
 * were made. The helpers at the top open the default identity's namespace and walk it depth first
 * into a Listing keyed by folder path, so a whole mailbox compares in one expression. The fixture
 * starts a COM apartment around each test. Afterwards it checks that the live COM object count is
 * back where it started and that no message walk is still open. Later tests arm faults at named
 * call points, hold store locks under a manual clock, and check that nothing is written outside
 * the temporary root.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "platform/com/ComObject.h"
#include "platform/mail/oestore/StoreInterfaces.h"
#include "platform/mail/oestore/StoreNotifications.h"
#include "platform/messages/MessageWindow.h"
#include "platform/registry/Registry.h"
#include "platform/text/Utf.h"
#include "support/ManualClock.h"
#include "support/ScopedOsProfile.h"
#include "support/expressmail/ExpressMailSim.h"

namespace {

namespace fs = std::filesystem;
using platform::faults::Rule;
using testsupport::ExpressMailSim;
using testsupport::ExpressPoint;
using testsupport::MessageBuilder;
using testsupport::MessageRef;
using testsupport::ScopedExpressFault;

// The class context passed to every CoCreateInstance of the store namespace in this file.
constexpr DWORD kContext = 0x15;

// What a walk through the store interfaces sees: folder path to its
// messages (bytes and state flags) in listing order.
using Listing = std::map<std::string, std::vector<std::pair<std::string, DWORD>>>;

// Returns the first failing HRESULT. A failed CoCreateInstance, such as REGDB_E_CLASSNOTREG when
// the simulator is uninstalled, is returned without Initialize being tried.
HRESULT openNamespace(CComPtr<IStoreNamespace>& store) {
    HRESULT hr = CoCreateInstance(CLSID_StoreNamespace, nullptr, kContext, IID_IStoreNamespace,
                                  reinterpret_cast<void**>(&store));
    // Initialize with no directory opens the default identity's store, so what it answers depends
    // on the simulator's registry state.
    if (SUCCEEDED(hr)) hr = store->Initialize(nullptr, 0);
    return hr;
}

// Reads the message as a stream in 4096-byte chunks. It stops as soon as Read returns anything
// other than S_OK or delivers zero bytes.
std::string readAll(IStoreFolder* folder, MESSAGEID id) {
    CComPtr<IStream> stream;
    EXPECT_EQ(folder->OpenMessage(id, IID_IStream, reinterpret_cast<void**>(&stream)), S_OK);
    std::string bytes;
    // When OpenMessage fails, the EXPECT above already records it, and an empty string is returned
    // so the listing still has an entry for the message.
    if (!stream) return bytes;
    char buffer[4096];
    ULONG done = 0;
    while (stream->Read(buffer, sizeof buffer, &done) == S_OK && done > 0) bytes.append(buffer, done);
    return bytes;
}

// Fills out with one entry per folder, depth first. ASSERT_EQ in a void function returns early, so
// a folder that fails to open leaves its subtree unlisted.
void listFolder(IStoreNamespace* store, STOREFOLDERID id, const std::string& path, Listing& out) {
    CComPtr<IStoreFolder> folder;
    ASSERT_EQ(store->OpenFolder(id, 0, &folder), S_OK);
    // The entry is created before any message is read, so folders with no messages, the root
    // included, still appear as empty vectors.
    auto& messages = out[path];
    MESSAGEPROPS props;
    props.cbSize = MESSAGEPROPS_SIZE;
    HENUMSTORE walk = nullptr;
    // MSGPROPS_FAST is enough here because only the id and the state flags are used.
    for (HRESULT hr = folder->GetFirstMessage(MSGPROPS_FAST, 0, MESSAGEID_FIRST, &props, &walk); hr == S_OK;
         hr = folder->GetNextMessage(walk, 0, &props)) {
        messages.emplace_back(readAll(folder, props.dwMessageId), props.dwState);
        // Each props record is freed before the next call refills it. The counters test counts
        // these frees.
        folder->FreeMessageProps(&props);
    }
    // walk stays null if GetFirstMessage failed, and closing is only checked when a walk was
    // actually opened.
    if (walk) {
        EXPECT_EQ(folder->GetMessageClose(walk), S_OK);
    }
    FOLDERPROPS sub;
    sub.cbSize = sizeof sub;
    // Children are gathered first and the subfolder walk is closed before recursing, so at most
    // one subfolder walk is open at a time.
    std::vector<std::pair<STOREFOLDERID, std::string>> children;
    walk = nullptr;
    for (HRESULT hr = store->GetFirstSubFolder(id, &sub, &walk); hr == S_OK; hr = store->GetNextSubFolder(walk, &sub))
        children.emplace_back(sub.dwFolderId, sub.szName);
    if (walk) {
        EXPECT_EQ(store->GetSubFolderClose(walk), S_OK);
    }
    // Top-level folders get their bare name and deeper ones are joined with "/". For example,
    // Projects under Inbox becomes "Inbox/Projects".
    for (const auto& child : children)
        listFolder(store, child.first, path.empty() ? child.second : path + "/" + child.second, out);
}

// The default identity's mailbox as the store interfaces show it.
Listing listDefault() {
    // A fresh namespace is opened on each call, so every listing reflects the store's current
    // state, including changes made by the child calls.
    CComPtr<IStoreNamespace> store;
    Listing listing;
    EXPECT_EQ(openNamespace(store), S_OK);
    // If opening fails, the listing stays empty, which makes the comparisons in the calling test
    // fail rather than crash.
    if (store) listFolder(store, FOLDERID_ROOT, "", listing);
    return listing;
}

class ExpressMailSimTest : public ::testing::Test {
protected:
    void SetUp() override {
        // sim is a member, so it is built before SetUp and destroyed after TearDown. The count
        // taken here therefore already includes anything sim holds.
        live_ = platform::com::liveObjects();
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    }
    void TearDown() override {
        CoUninitialize();
        // CoUninitialize comes first so that apartment teardown has released what it holds before
        // the counts are compared.
        EXPECT_EQ(platform::com::liveObjects(), live_);
        // Every message walk a test opens must have been closed by now, or released along with its
        // folder.
        EXPECT_EQ(sim.counters().openEnumerations, 0);
    }

    // A value as the registry holds it: type and byte count.
    static std::pair<DWORD, DWORD> rawValue(const std::string& key, const char16_t* name) {
        // Asking with a null data buffer yields only the type and the size in bytes. A missing key
        // gives {REG_NONE, 0}, and a missing value gives type REG_NONE.
        HKEY open = nullptr;
        DWORD type = REG_NONE, size = 0;
        const std::u16string wide = platform::utf8ToUtf16(key);
        if (RegOpenKeyExW(HKEY_CURRENT_USER, wide.c_str(), 0, KEY_READ, &open) != ERROR_SUCCESS) return {REG_NONE, 0};
        if (RegQueryValueExW(open, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) type = REG_NONE;
        RegCloseKey(open);
        return {type, size};
    }

    ExpressMailSim sim;
    size_t live_ = 0;
};

// Two identities with nested folders, case-twin folders, a binary message and state flags must all
// read back exactly through the store interfaces.
TEST_F(ExpressMailSimTest, ScenarioReadsBackThroughTheStoreInterfaces) {
    const std::string alice = sim.addIdentity("Alice");
    const std::string bob = sim.addIdentity("Bob");
    sim.addFolder(alice, "Inbox/Projects");
    sim.addCaseTwin(alice, "Inbox", "PROJECTS");
    const std::string plain = MessageBuilder().messageId("<a@b>").date("Mon, 1 Jan 2001 00:00:00 +0000").build();
    const std::string sized = MessageBuilder().subject("big").bodyOfSize(2000).build();
    sim.addMessage(alice, "Inbox", plain, MSG_UNREAD);
    sim.addMessage(alice, "Inbox", sized, 0);
    // Of the twins, the first listed is the one a path names.
    // Of the twins, the first listed is the one a path names.
    sim.addMessage(alice, "inbox/PROJECTS", "raw \x01\xff bytes", 0x10);
    sim.addFolder(bob, "Sent");
    sim.addMessage(bob, "Sent", plain, 0);

    // The client's own layout, below the simulator's root.
    EXPECT_EQ(fs::path(sim.storeRoot(alice)),
              fs::path(sim.tree().root()) / "data/brimvel/mailclient/Identities" / alice / "Microsoft/Outlook Express");
    // Bob's store has its own folder table, not only Alice's.
    EXPECT_TRUE(fs::exists(fs::path(sim.storeRoot(bob)) / "folders.tbl"));
    // The first identity added becomes both the default and the last user.
    EXPECT_EQ(testsupport::expressmail::readString("Identities", "Default User ID"), alice);
    EXPECT_EQ(testsupport::expressmail::readString("Identities", "Last User ID"), alice);
    EXPECT_EQ(testsupport::expressmail::readString("Identities\\" + bob, "Username"), "Bob");

    const Listing aliceListing = listDefault();
    // std::map orders keys bytewise, so "Inbox/PROJECTS" sorts before "Inbox/Projects" because 'R'
    // < 'r'. The empty twin is still listed.
    const Listing expected{{"", {}},
                           {"Inbox", {{plain, MSG_UNREAD}, {sized, 0}}},
                           {"Inbox/Projects", {{"raw \x01\xff bytes", 0x10}}},
                           {"Inbox/PROJECTS", {}}};
    EXPECT_EQ(aliceListing, expected);
    // The builder emits only the Subject header, a blank line and the body: 16 header bytes plus
    // 2000 body bytes gives 2016.
    EXPECT_EQ(sized.size(), std::string("Subject: big\r\n\r\n").size() + 2000);
    // Switching the default identity changes what Initialize opens, so the next listing shows only
    // Bob's mailbox.
    sim.setDefaultUserId(bob);
    EXPECT_EQ(listDefault(), (Listing{{"", {}}, {"Sent", {{plain, 0}}}}));
}

// Each header form is built into a message, and both Message-ID and Date are read back through
// IMimeMessage.
TEST_F(ExpressMailSimTest, BuiltHeaderFieldsReadBackAsTheyWereMade) {
    const std::string id = sim.addIdentity("Alice");
    sim.addFolder(id, "Inbox");
    using Form = MessageBuilder::Form;
    const struct {
        const char* name;
        Form form;
        HRESULT result;
        const char* value;
    } cases[] = {
        {"present", Form::Present, S_OK, "<a@b>"},
        {"absent", Form::Absent, MIME_E_NOT_FOUND, ""},
        {"empty", Form::Empty, S_OK, ""},
        {"folded", Form::Folded, S_OK, "<a@b>"},
    };
    CComPtr<IStoreNamespace> store;
    ASSERT_EQ(openNamespace(store), S_OK);
    CComPtr<IStoreFolder> folder;
    // Calling addFolder on an existing path gives back that folder's id, so the folder opened here
    // is the one the loop's messages go into.
    ASSERT_EQ(store->OpenFolder(sim.addFolder(id, "Inbox"), 0, &folder), S_OK);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MessageRef message =
            sim.addMessage(id, "Inbox", MessageBuilder().messageId("<a@b>", c.form).date("Mon", c.form).build());
        CComPtr<IMimeMessage> mime;
        ASSERT_EQ(folder->OpenMessage(message.id, IID_IMimeMessage, reinterpret_cast<void**>(&mime)), S_OK);
        for (const char* field : {"Message-ID", "Date"}) {
            PROPVARIANT value;
            // VT_LPSTR asks GetProp for the value as a narrow string in pszVal.
            value.vt = VT_LPSTR;
            EXPECT_EQ(mime->GetProp(field, 0, &value), c.result);
            if (c.result == S_OK) {
                // Date was built as "Mon", so it reads back as "Mon" whenever the case's value is
                // non-empty. In the empty case both fields read back as "".
                EXPECT_EQ(std::string(value.pszVal), field == std::string("Date") && c.value[0] ? "Mon" : c.value);
            }
            // This is called even when GetProp failed, so the PROPVARIANT is cleared on every
            // path.
            PropVariantClear(&value);
        }
    }
}

// This covers malformed registry values first, then the answer Initialize gives in each broken
// state.
TEST_F(ExpressMailSimTest, OddIdentitiesAndStores) {
    // Registry values written the way a broken installation leaves them.
    const std::string odd = sim.addIdentity("Odd");
    const std::string key = "Identities\\" + odd;
    const struct {
        const char* name;
        std::function<void()> make;
        DWORD type;
        DWORD size;
    } values[] = {
        {"no Username", [&] { sim.removeUserName(odd); }, REG_NONE, 0},
        {"DWORD Username", [&] { sim.setUserNameDword(odd, 7); }, REG_DWORD, 4},
        {"Username without its null", [&] { sim.setUserNameUnterminated(odd, "Odd"); }, REG_SZ, 6},
        {"Username of 1024 characters", [&] { sim.setUserName(odd, std::string(1024, 'u')); }, REG_SZ, 2050},
    };
    // The makers run one after another on the same identity, and each result is checked right
    // after its own change.
    for (const auto& v : values) {
        SCOPED_TRACE(v.name);
        v.make();
        // Sizes are in bytes of UTF-16. "Odd" without a terminator is 3 × 2 = 6, and 1024
        // characters plus the null are 1025 × 2 = 2050.
        EXPECT_EQ(rawValue(key, u"Username"), std::make_pair(v.type, v.size));
    }
    sim.removeLastUserId();
    EXPECT_EQ(rawValue("Identities", u"Last User ID").first, REG_NONE);

    // What Initialize of the default identity answers in each odd state.
    const struct {
        const char* name;
        std::function<void(const std::string&)> make;
        HRESULT result;
    } states[] = {
        {"nothing odd", [](const std::string&) {}, S_OK},
        {"no Default User ID", [&](const std::string&) { sim.removeDefaultUserId(); }, E_FAIL},
        {"no Store Root", [&](const std::string& id) { sim.removeStoreRoot(id); }, E_FAIL},
        {"a listed message without its file",
         [&](const std::string& id) { sim.removeMessageFile(sim.addMessage(id, "Inbox", "x")); }, STG_E_DOCFILECORRUPT},
        {"a damaged folder table", [&](const std::string& id) { sim.damageFolderTable(id); }, STG_E_DOCFILECORRUPT},
        {"not installed", [&](const std::string&) { sim.uninstall(); }, REGDB_E_CLASSNOTREG},
    };
    int n = 0;
    // Each round reinstalls and adds a fresh default identity (User1, User2, ...), so earlier
    // damage, including removing the Default User ID, does not carry into later rounds.
    for (const auto& s : states) {
        SCOPED_TRACE(s.name);
        // The last row uninstalls, and installing here keeps every other row starting from an
        // installed simulator.
        sim.install();
        const std::string id = sim.addIdentity("User" + std::to_string(++n));
        sim.addFolder(id, "Inbox");
        sim.setDefaultUserId(id);
        // The default is set before breaking it, so the damage always hits the identity Initialize
        // will open.
        s.make(id);
        CComPtr<IStoreNamespace> store;
        // A missing message file and a damaged folder table both show up at Initialize, so opening
        // the namespace checks the store's contents.
        EXPECT_EQ(openNamespace(store), s.result);
    }
}

TEST_F(ExpressMailSimTest, AccountsLieWhereTheClientKeepsThem) {
    const std::string id = sim.addIdentity("Alice");
    // A non-empty identity puts the value under that identity's own key. The empty identity used
    // below writes under HKEY_CURRENT_USER directly.
    sim.setAccountString(id, "Accounts\\00000001", "Account Name", "mail.example");
    sim.setAccountString("", "", "Default Mail Account", "00000001");
    sim.setAccountDword("", "Accounts\\00000002", "POP3 Port", 110);
    // Account files are placed relative to a fixed folder under the simulator's tree, as the check
    // below shows.
    sim.addAccountFile("{A}/account{A}.oeaccount", "<MessageAccount/>");
    using testsupport::expressmail::readString;
    EXPECT_EQ(readString("Identities\\" + id + "\\Software\\Microsoft\\Internet Account Manager\\Accounts\\00000001",
                         "Account Name"),
              "mail.example");
    EXPECT_EQ(readString("Software\\Microsoft\\Internet Account Manager", "Default Mail Account"), "00000001");
    EXPECT_EQ(rawValue("Software\\Microsoft\\Internet Account Manager\\Accounts\\00000002", u"POP3 Port"),
              std::make_pair(REG_DWORD, DWORD{4}));
    EXPECT_TRUE(
        fs::is_regular_file(sim.tree().root() / "data/brimvel/mailclient/Windows Mail/{A}/account{A}.oeaccount"));

    const platform::OsProfile before = platform::osProfile();
    {
        // The OS profile is replaced only for this block, and the profile in force before it comes
        // back when the guard goes.
        testsupport::ScopedOsProfile xp({5, 1, 2600, true});
        EXPECT_EQ(platform::osProfile().major, 5u);
    }
    EXPECT_EQ(platform::osProfile().major, before.major);
    EXPECT_EQ(platform::osProfile().build, before.build);
}

// Builds the same mailbox on every call: Alice with Inbox and Inbox/Sub holding three messages,
// and an identity whose Username has been removed.
void buildMailbox(ExpressMailSim& sim) {
    const std::string alice = sim.addIdentity("Alice");
    sim.addFolder(alice, "Inbox/Sub");
    sim.addMessage(alice, "Inbox", MessageBuilder().messageId("<1@x>").build(), MSG_UNREAD);
    sim.addMessage(alice, "Inbox", MessageBuilder().subject("two").bodyOfSize(300).build());
    sim.addMessage(alice, "Inbox/Sub", "raw");
    const std::string nameless = sim.addIdentity("Nameless");
    sim.removeUserName(nameless);
}

// Two simulators built the same way must snapshot equal, and a single flag change must show as
// exactly one diff line naming the message.
TEST(ExpressMailSnapshot, RebuiltMailboxesCompareEqualAndFlagChangesNameTheirMessage) {
    testsupport::MailSnapshot first;
    {
        ExpressMailSim sim;
        buildMailbox(sim);
        // The first simulator is destroyed before the second is built, so the two snapshots come
        // from separate trees.
        first = sim.snapshot();
    }
    ExpressMailSim sim;
    buildMailbox(sim);
    EXPECT_EQ(sim.snapshot(), first);
    EXPECT_EQ(diff(first, sim.snapshot()), "");
    // The identity without a Username still counts, which gives two identities.
    ASSERT_EQ(first.identities.size(), 2u);
    EXPECT_EQ(first.identities.count("Alice"), 1u);
    EXPECT_EQ(first.identities.at("Alice").folders.size(), 3u);

    const std::string alice = testsupport::expressmail::readString("Identities", "Default User ID").value();
    const auto store = testsupport::expressmail::openStore(alice);
    const uint32_t inbox = testsupport::expressmail::findFolder(*store, "Inbox");
    // The front message of the Inbox is the first one added, the unread one with Message-ID <1@x>.
    // Marking it read changes only its flags.
    sim.markRead(MessageRef{alice, "Inbox", inbox, store->messages(inbox).front().id}, true);
    const std::string text = diff(first, sim.snapshot());
    EXPECT_NE(sim.snapshot(), first);
    // One changed message gives exactly one newline-terminated line in the diff.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    EXPECT_NE(text.find("Alice/Inbox: message "), std::string::npos) << text;
    // The diff line gives the message's flags in the first snapshot, then the flags it now has.
    EXPECT_NE(text.find("(Message-ID <1@x>) flags 0x2 has flags 0x0"), std::string::npos) << text;
}

// A window for the folder notifications that ignores them.
class Receiver : public platform::CMessageWindowImpl {
public:
    // A message-only window is enough to give RegisterNotification a valid HWND.
    Receiver() { Create(HWND_MESSAGE); }
    // Returning FALSE leaves every message unhandled by this class.
    BOOL ProcessWindowMessage(HWND, UINT, WPARAM, LPARAM, LRESULT&) override { return FALSE; }
};

// One call of every point, in order; stops at the first failure and names it.
struct Exercise {
    // Empty when every point succeeded. Otherwise it holds the name of the first point that
    // failed, matching pointName for that point.
    std::string failedAt;
    HRESULT result = S_OK;
};

// Calls each fault point once, in the same order as the points array in the fault test. An armed
// fault can therefore be traced to the step that reports it.
Exercise exercise(uint32_t inbox, MESSAGEID message) {
    Exercise out;
    // Records only the first failure, because every caller returns as soon as step gives false.
    const auto step = [&](const char* point, HRESULT hr) {
        if (SUCCEEDED(hr)) return true;
        out = {point, hr};
        return false;
    };
    if (!step("CoInitializeEx", CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return out;
    // This is declared only after CoInitializeEx succeeded. Being constructed before every COM
    // pointer below, it is destroyed after them, so all of them are released before
    // CoUninitialize.
    struct Uninit {
        ~Uninit() { CoUninitialize(); }
    } uninit;
    CComPtr<IStoreNamespace> store;
    if (!step("CoCreateInstance", CoCreateInstance(CLSID_StoreNamespace, nullptr, kContext, IID_IStoreNamespace,
                                                   reinterpret_cast<void**>(&store))))
        return out;
    if (!step("IStoreNamespace.Initialize", store->Initialize(nullptr, 0))) return out;
    FOLDERPROPS props;
    props.cbSize = sizeof props;
    HENUMSTORE walk = nullptr;
    if (!step("IStoreNamespace.GetFirstSubFolder", store->GetFirstSubFolder(FOLDERID_ROOT, &props, &walk))) return out;
    // The close result is not checked, because only GetFirstSubFolder is a fault point here.
    store->GetSubFolderClose(walk);
    CComPtr<IStoreFolder> folder;
    if (!step("IStoreNamespace.OpenFolder", store->OpenFolder(inbox, 0, &folder))) return out;
    STOREFOLDERID made = 0;
    // Creating "New" under the Inbox collides with the folder left by an earlier round, which is
    // why the test deletes the Inbox's subfolders after each call.
    if (!step("IStoreNamespace.CreateFolder", store->CreateFolder(inbox, "New", 0, &made))) return out;
    if (!step("IStoreFolder.GetFolderProperties", folder->GetFolderProperties(0, &props))) return out;
    MESSAGEPROPS messageProps;
    messageProps.cbSize = MESSAGEPROPS_SIZE;
    if (!step("IStoreFolder.GetFirstMessage", folder->GetFirstMessage(0, 0, MESSAGEID_FIRST, &messageProps, &walk)))
        return out;
    folder->FreeMessageProps(&messageProps);
    folder->GetMessageClose(walk);
    CComPtr<IStream> stream;
    // OpenMessage is called twice with different interface ids, and each call counts as its own
    // point.
    if (!step("IStoreFolder.OpenMessage.IStream",
              folder->OpenMessage(message, IID_IStream, reinterpret_cast<void**>(&stream))))
        return out;
    CComPtr<IMimeMessage> mime;
    if (!step("IStoreFolder.OpenMessage.IMimeMessage",
              folder->OpenMessage(message, IID_IMimeMessage, reinterpret_cast<void**>(&mime))))
        return out;
    STATSTG stat;
    if (!step("IStream.Stat", stream->Stat(&stat, 0))) return out;
    char buffer[16];
    ULONG done = 0;
    if (!step("IStream.Read", stream->Read(buffer, sizeof buffer, &done))) return out;
    CComPtr<IStream> written;
    MESSAGEID id = 0;
    if (!step("IStoreFolder.CreateStream", folder->CreateStream(nullptr, 0, &written, &id))) return out;
    if (!step("IStream.Write", written->Write("x", 1, &done))) return out;
    // The stream is committed as a new message in the Inbox.
    if (!step("IStoreFolder.CommitStream", folder->CommitStream(nullptr, 0, 0, written, id, nullptr))) return out;
    Receiver window;
    // Unregistering happens only when registration succeeded. A failed registration still counts
    // as this exercise's failure.
    if (step("IStoreFolder.RegisterNotification", folder->RegisterNotification(0, window.m_hWnd)))
        folder->UnregisterNotification(0, window.m_hWnd);
    // Called on every path that gets this far, so nothing registered above outlives the apartment.
    platform::oestore::shutdownNotifications();
    return out;
}

// For each point, a rule firing from the second call on must let the first exercise pass and fail
// the second exactly at that point. The point's call count must rise by two.
TEST_F(ExpressMailSimTest, EachFaultFiresAtItsPointAndCountUntilItsGuardGoes) {
    const std::string id = sim.addIdentity("Alice");
    const uint32_t inbox = sim.addFolder(id, "Inbox");
    const MESSAGEID message = sim.addMessage(id, "Inbox", "Subject: s\r\n\r\nbody").id;
    const ExpressPoint points[] = {
        ExpressPoint::CoInitializeEx,
        ExpressPoint::CoCreateInstance,
        ExpressPoint::Initialize,
        ExpressPoint::GetFirstSubFolder,
        ExpressPoint::OpenFolder,
        ExpressPoint::CreateFolder,
        ExpressPoint::GetFolderProperties,
        ExpressPoint::GetFirstMessage,
        ExpressPoint::OpenMessageAsStream,
        ExpressPoint::OpenMessageAsMime,
        ExpressPoint::Stat,
        ExpressPoint::Read,
        ExpressPoint::CreateStream,
        ExpressPoint::Write,
        ExpressPoint::CommitStream,
        ExpressPoint::RegisterNotification,
    };
    // The created folder goes again, so that every round can create it.
    const auto clean = [&] {
        // The store is opened directly by identity rather than through COM, so cleaning adds no
        // calls at any counted point.
        const auto store = testsupport::expressmail::openStore(id);
        for (const auto& row : store->subfolders(inbox)) store->deleteFolder(row.id);
    };
    // A round that passes every point also shows that the previous point's
    // fault went with its guard.
    for (const ExpressPoint point : points) {
        const std::string name = testsupport::pointName(point);
        SCOPED_TRACE(name);
        const unsigned before = sim.calls(point);
        // Rule::from(2, ...) lets call 1 succeed and fails call 2 onwards. With one call per
        // exercise, that means the first exercise passes and the second fails.
        ScopedExpressFault fault(point, Rule::from(2, E_OUTOFMEMORY));
        // Besides the first call, this also shows that the previous round's fault went away when
        // its guard was destroyed.
        EXPECT_EQ(exercise(inbox, message).failedAt, "");
        clean();
        const Exercise second = exercise(inbox, message);
        EXPECT_EQ(second.failedAt, name);
        EXPECT_EQ(second.result, E_OUTOFMEMORY);
        clean();
        // Both calls are counted, including the one that failed.
        EXPECT_EQ(sim.calls(point), before + 2);
    }
    // With no guard left, a full exercise passes again.
    EXPECT_EQ(exercise(inbox, message).failedAt, "");
    // E_FAIL unless told otherwise.
    ScopedExpressFault fault(ExpressPoint::Initialize);
    // A fault armed without a rule fails with E_FAIL at the first call.
    EXPECT_EQ(exercise(inbox, message).result, E_FAIL);
}

TEST_F(ExpressMailSimTest, TransfersCutShortAtAByte) {
    const std::string id = sim.addIdentity("Alice");
    sim.addFolder(id, "Inbox");
    // A 100-byte message, so a short read of 40 bytes is visibly short.
    const MESSAGEID message = sim.addMessage(id, "Inbox", std::string(100, 'm')).id;
    CComPtr<IStoreNamespace> store;
    ASSERT_EQ(openNamespace(store), S_OK);
    CComPtr<IStoreFolder> folder;
    ASSERT_EQ(store->OpenFolder(sim.addFolder(id, "Inbox"), 0, &folder), S_OK);
    CComPtr<IStream> stream;
    ASSERT_EQ(folder->OpenMessage(message, IID_IStream, reinterpret_cast<void**>(&stream)), S_OK);
    char buffer[100];
    ULONG done = 0;
    {
        // A short transfer delivers only the first 40 bytes while still reporting S_OK.
        ScopedExpressFault fault(ExpressPoint::Read, testsupport::shortTransfer(40, S_OK));
        EXPECT_EQ(stream->Read(buffer, sizeof buffer, &done), S_OK);
        EXPECT_EQ(done, 40u);
    }
    CComPtr<IStream> written;
    MESSAGEID created = 0;
    ASSERT_EQ(folder->CreateStream(nullptr, 0, &written, &created), S_OK);
    // armFault stays in force until disarmFault is called, unlike the scoped guard above. With no
    // result given, the short write reports E_FAIL.
    sim.armFault(ExpressPoint::Write, testsupport::shortTransfer(3));
    EXPECT_EQ(written->Write("abcdef", 6, &done), E_FAIL);
    // Three of the six bytes are written before the failure is reported.
    EXPECT_EQ(done, 3u);
    sim.disarmFault(ExpressPoint::Write);
    // Once disarmed, the same stream accepts writes again.
    EXPECT_EQ(written->Write("g", 1, &done), S_OK);
}

// Checks the open-walk count, the delivered and freed props records, and the per-identity store
// opens.
TEST_F(ExpressMailSimTest, CountersCountOpensWalksAndFreedRecords) {
    const std::string alice = sim.addIdentity("Alice");
    const std::string bob = sim.addIdentity("Bob");
    const uint32_t inbox = sim.addFolder(alice, "Inbox");
    for (int i = 0; i < 3; ++i) sim.addMessage(alice, "Inbox", "Subject: " + std::to_string(i) + "\r\n\r\n");
    // A baseline is taken after setup, so only what this test does through COM is compared.
    const ExpressMailSim::Counters before = sim.counters();
    CComPtr<IStoreNamespace> store;
    ASSERT_EQ(openNamespace(store), S_OK);
    CComPtr<IStoreFolder> folder;
    ASSERT_EQ(store->OpenFolder(inbox, 0, &folder), S_OK);
    MESSAGEPROPS props;
    props.cbSize = MESSAGEPROPS_SIZE;
    HENUMSTORE walk = nullptr;
    ASSERT_EQ(folder->GetFirstMessage(0, 0, MESSAGEID_FIRST, &props, &walk), S_OK);
    EXPECT_EQ(sim.counters().openEnumerations, before.openEnumerations + 1);
    // Frees the record from GetFirstMessage and then each one GetNextMessage fills. The final
    // call, which returns something other than S_OK, delivers nothing, giving three of each.
    do {
        folder->FreeMessageProps(&props);
    } while (folder->GetNextMessage(walk, 0, &props) == S_OK);
    EXPECT_EQ(folder->GetMessageClose(walk), S_OK);
    const ExpressMailSim::Counters after = sim.counters();
    EXPECT_EQ(after.openEnumerations, before.openEnumerations);
    EXPECT_EQ(after.messagesDelivered - before.messagesDelivered, 3u);
    EXPECT_EQ(after.messagePropsFreed - before.messagePropsFreed, 3u);
    // Initialize opened only the default identity's store, Alice's, and opened it once.
    EXPECT_EQ(sim.storeOpens(alice), 1u);
    EXPECT_EQ(sim.storeOpens(bob), 0u);
    // A walk left open counts until its folder goes.
    ASSERT_EQ(folder->GetFirstMessage(0, 0, MESSAGEID_FIRST, &props, &walk), S_OK);
    folder->FreeMessageProps(&props);
    EXPECT_EQ(sim.counters().openEnumerations, before.openEnumerations + 1);
    // Releasing the folder ends the walk still open on it, so the count returns to the baseline
    // without GetMessageClose.
    folder.Release();
    EXPECT_EQ(sim.counters().openEnumerations, before.openEnumerations);
}

// Each child call changes the store or registry, and the next listDefault, opening a fresh
// namespace, must see the change.
TEST_F(ExpressMailSimTest, TheChildToolChangesWhatTheParentSees) {
    const std::string alice = sim.addIdentity("Alice");
    const std::string bob = sim.addIdentity("Bob");
    sim.addFolder(alice, "Inbox/Old");
    const std::string bytes = MessageBuilder().messageId("<c@d>").bodyOfSize(50).build();
    const MessageRef child = sim.childAddMessage(alice, "Inbox", bytes, MSG_UNREAD);
    // The message added by the child tool lists with its bytes and unread state.
    EXPECT_EQ(listDefault().at("Inbox"), (std::vector<std::pair<std::string, DWORD>>{{bytes, MSG_UNREAD}}));
    sim.childMarkRead(child, true);
    EXPECT_EQ(listDefault().at("Inbox").at(0).second, 0u);
    sim.childMarkRead(child, false);
    EXPECT_EQ(listDefault().at("Inbox").at(0).second, MSG_UNREAD);
    sim.childDeleteMessage(child);
    sim.childDeleteFolder(alice, "Inbox/Old");
    // Deleting the only message and the subfolder leaves the root and an empty Inbox.
    EXPECT_EQ(listDefault(), (Listing{{"", {}}, {"Inbox", {}}}));
    sim.childSetLastUserId(bob);
    EXPECT_EQ(testsupport::expressmail::readString("Identities", "Last User ID"), bob);
}

// A lock held either by the child tool or in this test makes a commit fail with
// STG_E_LOCKVIOLATION. Once the lock is gone, commits succeed.
TEST_F(ExpressMailSimTest, AHeldStoreLockMakesACommitFailAsALockViolation) {
    const std::string id = sim.addIdentity("Alice");
    const uint32_t inbox = sim.addFolder(id, "Inbox");
    CComPtr<IStoreNamespace> store;
    ASSERT_EQ(openNamespace(store), S_OK);
    CComPtr<IStoreFolder> folder;
    ASSERT_EQ(store->OpenFolder(inbox, 0, &folder), S_OK);
    // Stops at the first call that does not return S_OK and returns its HRESULT.
    const auto commit = [&] {
        CComPtr<IStream> stream;
        MESSAGEID created = 0;
        HRESULT hr = folder->CreateStream(nullptr, 0, &stream, &created);
        ULONG done = 0;
        if (hr == S_OK) hr = stream->Write("m", 1, &done);
        if (hr == S_OK) hr = folder->CommitStream(nullptr, 0, 0, stream, created, nullptr);
        return hr;
    };
    {
        // The store's wait for the lock passes in virtual time.
        testsupport::ManualClock clock;
        {
            // The lock lasts for this block. With the manual clock, the store's wait ends without
            // real delay.
            const auto lock = sim.childHoldLock(id, 20000);
            EXPECT_EQ(commit(), STG_E_LOCKVIOLATION);
        }
        {
            const auto lock = sim.holdLock(id);
            EXPECT_EQ(commit(), STG_E_LOCKVIOLATION);
        }
    }
    // Both locks and the clock are gone, so the commit goes through.
    EXPECT_EQ(commit(), S_OK);
}

// Every environment variable that could lead to a home or config location points into a separate
// tree, whose folders must all still be empty afterwards.
TEST(ExpressMailSimIsolation, NothingIsWrittenOutsideTheTemporaryRoot) {
    testsupport::TempTree outside;
    // The ScopedEnv guards live until the end of the test, so the variables still point outside
    // during the checks below.
    std::vector<std::unique_ptr<testsupport::ScopedEnv>> environment;
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
                             "XDG_RUNTIME_DIR", "BRIMVEL_SYSTEM_CONFIG_DIR"}) {
        fs::create_directories(outside / name);
        environment.push_back(std::make_unique<testsupport::ScopedEnv>(name, (outside / name).string()));
    }
    {
        // This test has no fixture, so the COM apartment is started and ended here.
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        ExpressMailSim sim;
        buildMailbox(sim);
        const std::string id = sim.addIdentity("Other");
        sim.addFolder(id, "Inbox");
        sim.childAddMessage(id, "Inbox", "child");
        sim.setAccountString(id, "Accounts\\1", "Account Name", "x");
        sim.setAccountString("", "Accounts\\1", "Account Name", "x");
        sim.addAccountFile("a.oeaccount", "x");
        sim.setDefaultUserId(id);
        EXPECT_EQ(listDefault().at("Inbox").size(), 1u);
        // The result is discarded. The call is made only to show that taking a snapshot writes
        // nothing outside.
        sim.snapshot();
        CoUninitialize();
    }
    // Confirms the simulator did not redirect these variables itself.
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
        EXPECT_EQ(getenv(name), (outside / name).string());
    // Any file would fail because it is not a directory, and any directory with contents would
    // fail the emptiness check.
    for (const auto& entry : fs::recursive_directory_iterator(outside.root()))
        EXPECT_TRUE(entry.is_directory() && fs::is_empty(entry.path())) << entry.path();
}

}  // namespace
