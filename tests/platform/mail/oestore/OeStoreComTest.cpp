/*
 * Tests the COM store objects: the namespace, its folders, message streams and MIME messages. Each
 * test runs against a registry and data folders kept in a temporary tree. The fixture registers
 * the class and one default identity, and each test opens a namespace and creates folders.
 * Messages are committed through CreateStream, Write and CommitStream, then read back by walks,
 * streams or GetProp. ScopedFault forces the results of named calls. The store counters measure
 * bytes and tables read, so tests can bound how much each call reads. TearDown compares live COM
 * objects with the count at SetUp, so every object a test makes must be released by then.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <set>

#include "platform/com/ComObject.h"
#include "platform/errors/Faults.h"
#include "platform/mail/oestore/MailClientConfig.h"
#include "platform/mail/oestore/MessageHeaders.h"
#include "platform/mail/oestore/Store.h"
#include "platform/mail/oestore/StoreCounters.h"
#include "platform/mail/oestore/StoreInterfaces.h"
#include "platform/process/Process.h"
#include "platform/registry/Registry.h"
#include "support/ManualClock.h"
#include "support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;
using platform::faults::Rule;
using platform::faults::ScopedFault;

constexpr DWORD kContext = 0x15;  // in-process, local and remote server, as the program asks

// Tests read these counters before and after a call and compare the difference.
uint64_t bytesRead() {
    return platform::oestore::storeCounters().messageBytesRead;
}
unsigned long tableReads() {
    return platform::oestore::storeCounters().messageTableReads;
}

// Bytes that differ from their neighbours, so a misplaced piece shows.
std::string patterned(size_t size) {
    std::string bytes(size, '\0');
    // Taken modulo 256, i*7 repeats every 256 bytes, and i>>9 shifts that pattern by one every 512
    // bytes. Bytes 0 and 512 give 0 and 1 (3584+1 is 3585, whose low byte is 1), so a piece copied
    // to the wrong 512-byte block shows.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + (i >> 9));
    return bytes;
}

// Reads a stream to its end in pieces of `piece` bytes.
std::string readToEnd(IStream* stream, size_t piece = 32 * 1024) {
    std::string read;
    std::vector<char> buffer(piece);
    for (;;) {
        ULONG done = 0;
        EXPECT_EQ(stream->Read(buffer.data(), static_cast<ULONG>(buffer.size()), &done), S_OK);
        // A Read with S_OK and zero bytes marks the end. A failed Read that reports zero bytes
        // also ends the loop, and it shows only through the EXPECT above.
        if (done == 0) break;
        read.append(buffer.data(), done);
    }
    return read;
}

std::set<std::string> filesIn(const fs::path& folder) {
    std::set<std::string> names;
    // A set, so comparisons ignore the order the directory iterator yields.
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// Registry and data folders in a temporary root; the store class installed
// and one identity "A" whose store is <root>/a, unless a test says otherwise.
class OeStoreCom : public ::testing::Test {
protected:
    void SetUp() override {
        // The live count is taken first, so TearDown can check that the test released everything
        // it created.
        live_ = platform::com::liveObjects();
        // Clears any forced results and call counts left from earlier tests.
        platform::faults::reset();
        // A single-threaded apartment, matched by CoUninitialize in TearDown. The tests depend on
        // it: calls from other threads are refused.
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        install();
        addIdentity(u"{A}", u"Alice", (tree / "a").u16string());
        setDefault(u"{A}");
    }
    void TearDown() override {
        platform::faults::reset();
        CoUninitialize();
        EXPECT_EQ(platform::com::liveObjects(), live_);
    }

    static void setString(const std::u16string& path, const char16_t* name, DWORD type, const std::u16string& value) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                  nullptr),
                  ERROR_SUCCESS);
        // The size counts the terminator in UTF-16 units, so "Alice" is written as 6 * 2 = 12
        // bytes.
        RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(char16_t)));
        RegCloseKey(key);
    }
    // An empty default value under the class key is enough for creation.
    // CreatedOnlyWhenInstalledOnThreadsWithCom deletes it to get REGDB_E_CLASSNOTREG.
    static void install() { setString(u"Software\\Classes\\CLSID\\{E70C92A9-4BFD-11D1-8A95-00C04FB951F3}", nullptr, REG_SZ, u""); }
    static void addIdentity(const std::u16string& id, const std::u16string& user, const std::u16string& root) {
        setString(u"Identities\\" + id, u"Username", REG_SZ, user);
        // The root is written as REG_EXPAND_SZ, so %NAME% references in it are expanded when
        // Initialize reads it.
        setString(platform::oestore::identityStoreKey(CString(id.c_str())).GetString(), u"Store Root",
                  REG_EXPAND_SZ, root);
    }
    static void setDefault(const std::u16string& id) { setString(u"Identities", u"Default User ID", REG_SZ, id); }

    static HRESULT create(CComPtr<IStoreNamespace>& store) {
        return CoCreateInstance(CLSID_StoreNamespace, nullptr, kContext, IID_IStoreNamespace,
                                reinterpret_cast<void**>(&store));
    }
    // A namespace initialised for the default identity.
    static CComPtr<IStoreNamespace> open() {
        CComPtr<IStoreNamespace> store;
        EXPECT_EQ(create(store), S_OK);
        if (store) {
            EXPECT_EQ(store->Initialize(nullptr, 0), S_OK);
        }
        return store;
    }
    static STOREFOLDERID makeFolder(IStoreNamespace* store, const char* name, STOREFOLDERID parent = FOLDERID_ROOT) {
        STOREFOLDERID id = 0;
        EXPECT_EQ(store->CreateFolder(parent, name, 0, &id), S_OK);
        return id;
    }
    static CComPtr<IStoreFolder> openFolder(IStoreNamespace* store, STOREFOLDERID id) {
        CComPtr<IStoreFolder> folder;
        EXPECT_EQ(store->OpenFolder(id, 0, &folder), S_OK);
        return folder;
    }
    // Nothing exists as a message until CommitStream. The flags become the message's dwState, as
    // StreamsCarryTheExactBytes shows with 0x10.
    static MESSAGEID put(IStoreFolder* folder, const std::string& bytes, DWORD flags) {
        CComPtr<IStream> stream;
        MESSAGEID id = 0;
        EXPECT_EQ(folder->CreateStream(nullptr, 0, &stream, &id), S_OK);
        ULONG done = 0;
        EXPECT_EQ(stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &done), S_OK);
        EXPECT_EQ(done, bytes.size());
        EXPECT_EQ(folder->CommitStream(nullptr, 0, flags, stream, id, nullptr), S_OK);
        return id;
    }
    static std::vector<std::string> folderNames(IStoreNamespace* store, STOREFOLDERID parent) {
        std::vector<std::string> names;
        FOLDERPROPS props;
        props.cbSize = sizeof props;
        HENUMSTORE walk = nullptr;
        // The loop stops at the first result other than S_OK, either S_FALSE at the end or a
        // failure.
        for (HRESULT hr = store->GetFirstSubFolder(parent, &props, &walk); hr == S_OK;
             hr = store->GetNextSubFolder(walk, &props))
            names.push_back(props.szName);
        // The handle is closed only when one was returned, because a parent with no children
        // answers S_FALSE with a null handle.
        if (walk) {
            EXPECT_EQ(store->GetSubFolderClose(walk), S_OK);
        }
        return names;
    }

    // Declared before the ScopedEnv members because they are built from its paths, and members are
    // constructed in declaration order.
    testsupport::TempTree tree;
    testsupport::ScopedEnv config{"XDG_CONFIG_HOME", (tree / "config").string()};
    testsupport::ScopedEnv data{"XDG_DATA_HOME", (tree / "data").string()};
    testsupport::ScopedEnv system{"BRIMVEL_SYSTEM_CONFIG_DIR", (tree / "system").string()};
    size_t live_ = 0;
};

TEST_F(OeStoreCom, CreatedOnlyWhenInstalledOnThreadsWithCom) {
    CComPtr<IStoreNamespace> store;
    EXPECT_EQ(create(store), S_OK);
    store.Release();
    // With the class key gone, creation fails with REGDB_E_CLASSNOTREG. install() puts the key
    // back for the rest of the test.
    ASSERT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, u"Software\\Classes"), ERROR_SUCCESS);
    EXPECT_EQ(create(store), REGDB_E_CLASSNOTREG);
    install();
    // A new thread that never called CoInitializeEx gets CO_E_NOTINITIALIZED.
    std::async(std::launch::async, [] {
        CComPtr<IStoreNamespace> other;
        EXPECT_EQ(create(other), CO_E_NOTINITIALIZED);
    }).get();
    {
        // Rule::once forces only the next matching call, so later creates behave normally again.
        ScopedFault fault("CoCreateInstance", Rule::once(E_OUTOFMEMORY));
        EXPECT_EQ(create(store), E_OUTOFMEMORY);
    }
    {
        ScopedFault fault("CoInitializeEx", Rule::once(E_OUTOFMEMORY));
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), E_OUTOFMEMORY);
    }
    // Objects answer only on the thread that made them.
    store = open();
    const STOREFOLDERID inbox = makeFolder(store, "Inbox");
    CComPtr<IStoreFolder> folder = openFolder(store, inbox);
    // Both calls from another thread get RPC_E_WRONG_THREAD. The listing afterwards shows that the
    // refused CreateFolder left no "Other" folder behind.
    std::async(std::launch::async, [&] {
        STOREFOLDERID id = 0;
        EXPECT_EQ(store->CreateFolder(FOLDERID_ROOT, "Other", 0, &id), RPC_E_WRONG_THREAD);
        FOLDERPROPS props;
        props.cbSize = sizeof props;
        EXPECT_EQ(folder->GetFolderProperties(0, &props), RPC_E_WRONG_THREAD);
    }).get();
    EXPECT_EQ(folderNames(store, FOLDERID_ROOT), std::vector<std::string>{"Inbox"});
}

TEST_F(OeStoreCom, CallsRefuseWhatNamesNothing) {
    CComPtr<IStoreNamespace> store = open();
    const STOREFOLDERID inbox = makeFolder(store, "Inbox");
    CComPtr<IStoreFolder> folder = openFolder(store, inbox);
    put(folder, "Subject: s\r\n\r\n", 0);
    CComPtr<IStoreFolder> other = openFolder(store, FOLDERID_ROOT);
    FOLDERPROPS folderProps;
    folderProps.cbSize = sizeof folderProps;
    FOLDERPROPS badFolderProps;
    MESSAGEPROPS props;
    props.cbSize = MESSAGEPROPS_SIZE;
    MESSAGEPROPS ourSize;
    ourSize.cbSize = sizeof ourSize;
    HENUMSTORE walk = nullptr;
    // A handle that was open once and is closed now.
    ASSERT_EQ(folder->GetFirstMessage(0, 0, MESSAGEID_FIRST, &props, &walk), S_OK);
    folder->FreeMessageProps(&props);
    ASSERT_EQ(folder->GetMessageClose(walk), S_OK);
    const HENUMSTORE closed = walk;
    CComPtr<IStream> foreign;
    MESSAGEID foreignId = 0;
    ASSERT_EQ(other->CreateStream(nullptr, 0, &foreign, &foreignId), S_OK);
    IStoreFolder* none = nullptr;
    void* object = nullptr;
    STOREFOLDERID id = 0;
    // Every call runs once, in row order, while the array is initialised, before any check. The
    // taken-name row asks for "INBOX" against "Inbox", so folder names clash regardless of case.
    // The foreign stream was created by the root folder but is committed to Inbox.
    const struct {
        const char* call;
        HRESULT result;
        HRESULT expected;
    } cases[] = {
        {"OpenFolder of an unknown id", store->OpenFolder(99, 0, &none), E_INVALIDARG},
        {"CreateFolder below an unknown id", store->CreateFolder(99, "x", 0, &id), E_INVALIDARG},
        {"CreateFolder of a taken name", store->CreateFolder(FOLDERID_ROOT, "INBOX", 0, &id), STG_E_FILEALREADYEXISTS},
        {"CreateFolder of a name with a line break", store->CreateFolder(FOLDERID_ROOT, "a\nb", 0, &id), E_INVALIDARG},
        {"GetFirstSubFolder of an unknown id", store->GetFirstSubFolder(99, &folderProps, &walk), E_INVALIDARG},
        {"GetFirstSubFolder with size 0", store->GetFirstSubFolder(FOLDERID_ROOT, &badFolderProps, &walk), E_INVALIDARG},
        {"GetNextSubFolder of a closed handle", store->GetNextSubFolder(closed, &folderProps), E_INVALIDARG},
        {"GetSubFolderClose of a closed handle", store->GetSubFolderClose(closed), E_INVALIDARG},
        {"GetFolderProperties with size 0", folder->GetFolderProperties(0, &badFolderProps), E_INVALIDARG},
        {"GetFirstMessage with our sizeof", folder->GetFirstMessage(0, 0, MESSAGEID_FIRST, &ourSize, &walk), E_INVALIDARG},
        {"GetNextMessage of a closed handle", folder->GetNextMessage(closed, 0, &props), E_INVALIDARG},
        {"GetMessageClose of a closed handle", folder->GetMessageClose(closed), E_INVALIDARG},
        {"FreeMessageProps with our sizeof", folder->FreeMessageProps(&ourSize), E_INVALIDARG},
        {"OpenMessage of an unknown id", folder->OpenMessage(99, IID_IStream, &object), E_INVALIDARG},
        {"OpenMessage for another interface", folder->OpenMessage(1, IID_IStoreFolder, &object), E_NOINTERFACE},
        {"CommitStream of another folder's stream", folder->CommitStream(nullptr, 0, 0, foreign, foreignId, nullptr), E_INVALIDARG},
        {"CommitStream of a null stream", folder->CommitStream(nullptr, 0, 0, nullptr, 1, nullptr), E_INVALIDARG},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_EQ(c.result, c.expected);
    }
    // walk still held the closed handle before the rows ran. Null here shows that the failed
    // GetFirstSubFolder and GetFirstMessage calls write null to it.
    EXPECT_EQ(walk, nullptr);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(object, nullptr);
    {
        ScopedFault fault("IStoreNamespace.OpenFolder", Rule::once(E_OUTOFMEMORY));
        EXPECT_EQ(store->OpenFolder(inbox, 0, &none), E_OUTOFMEMORY);
    }
    // Calls are counted even when rejected: the walk opened at the start and the "our sizeof" row
    // make two.
    EXPECT_EQ(platform::faults::calls("IStoreFolder.GetFirstMessage"), 2u);
}

TEST_F(OeStoreCom, BusyAndDamagedStoresAnswerTheirResults) {
    CComPtr<IStoreNamespace> store = open();
    // The file is opened without O_CREAT, so it relies on open() having already made store.lock.
    // Holding LOCK_EX on another descriptor makes the store busy.
    const int fd = ::open((tree / "a/store.lock").c_str(), O_RDWR);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    {
        testsupport::ManualClock clock;
        STOREFOLDERID id = 0;
        EXPECT_EQ(store->CreateFolder(FOLDERID_ROOT, "Inbox", 0, &id), STG_E_LOCKVIOLATION);
    }
    close(fd);
    makeFolder(store, "Inbox");
    // Overwrites the folder table with four bytes. Both a listing and a fresh Initialize then
    // report the store as damaged.
    std::ofstream(tree / "a/folders.tbl", std::ios::trunc) << "BOEF";
    FOLDERPROPS props;
    props.cbSize = sizeof props;
    HENUMSTORE walk = nullptr;
    EXPECT_EQ(store->GetFirstSubFolder(FOLDERID_ROOT, &props, &walk), STG_E_DOCFILECORRUPT);
    EXPECT_EQ(store->Initialize(nullptr, 0), STG_E_DOCFILECORRUPT);
}

TEST_F(OeStoreCom, InitializeOpensTheIdentityNamedAtCallTime) {
    testsupport::ScopedEnv home("HOME", (tree / "home").string());
    fs::create_directories(tree / "home");
    // The root names %HOME%, which is expanded when Initialize runs. HOME points into the
    // temporary tree, so the store lands at home/b.
    addIdentity(u"{B}", u"Bob", u"%HOME%/b");
    CComPtr<IStoreNamespace> alice = open();
    makeFolder(alice, "Alice's");
    // Changing the default after alice is opened does not move alice: each namespace keeps the
    // identity it initialised with.
    setDefault(u"{B}");
    CComPtr<IStoreNamespace> bob = open();
    makeFolder(bob, "Bob's");
    EXPECT_EQ(folderNames(alice, FOLDERID_ROOT), std::vector<std::string>{"Alice's"});
    EXPECT_EQ(folderNames(bob, FOLDERID_ROOT), std::vector<std::string>{"Bob's"});
    EXPECT_TRUE(fs::exists(tree / "home/b/folders.tbl"));

    // Roots that cannot be a store here, and no identity at all.
    const auto before = filesIn(tree.root());
    addIdentity(u"{C}", u"Carol", u"C:\\x");
    addIdentity(u"{D}", u"Dave", u"%UNSET_BRIMVEL_NAME%\\x");
    setString(u"Identities\\{E}", u"Username", REG_SZ, u"Eve");
    // C has a drive path, D names an unset variable that stays literal, E has no store key, and
    // {Nobody} has no identity key at all. In each case Initialize fails with E_FAIL, and later
    // calls on that namespace get E_UNEXPECTED.
    for (const char16_t* id : {u"{C}", u"{D}", u"{E}", u"{Nobody}"}) {
        SCOPED_TRACE(CString(id).toUtf8());
        setDefault(id);
        CComPtr<IStoreNamespace> store;
        ASSERT_EQ(create(store), S_OK);
        EXPECT_EQ(store->Initialize(nullptr, 0), E_FAIL);
        HENUMSTORE walk = nullptr;
        FOLDERPROPS props;
        props.cbSize = sizeof props;
        EXPECT_EQ(store->GetFirstSubFolder(FOLDERID_ROOT, &props, &walk), E_UNEXPECTED);
    }
    // The failed Initialize calls created no files or folders anywhere in the tree.
    EXPECT_EQ(filesIn(tree.root()), before);
    EXPECT_EQ(filesIn(tree / "home"), std::set<std::string>{"b"});
}

TEST_F(OeStoreCom, WalksListInIdOrderAsSnapshots) {
    CComPtr<IStoreNamespace> store = open();
    const STOREFOLDERID inbox = makeFolder(store, "Inbox");
    makeFolder(store, "Sent Items");
    const STOREFOLDERID drafts = makeFolder(store, "Drafts");
    makeFolder(store, "Lists", inbox);
    // Children are listed in id order, which is creation order here, not by name. "Lists" sits
    // under Inbox, so it is not among them.
    EXPECT_EQ(folderNames(store, FOLDERID_ROOT), (std::vector<std::string>{"Inbox", "Sent Items", "Drafts"}));

    // Nothing to list: S_FALSE and a null handle.
    FOLDERPROPS folderProps;
    folderProps.cbSize = sizeof folderProps;
    // Preset to a non-null value, so the check below proves that the call itself writes null.
    HENUMSTORE walk = reinterpret_cast<HENUMSTORE>(1);
    EXPECT_EQ(store->GetFirstSubFolder(drafts, &folderProps, &walk), S_FALSE);
    EXPECT_EQ(walk, nullptr);
    CComPtr<IStoreFolder> empty = openFolder(store, drafts);
    MESSAGEPROPS props;
    props.cbSize = MESSAGEPROPS_SIZE;
    walk = reinterpret_cast<HENUMSTORE>(1);
    EXPECT_EQ(empty->GetFirstMessage(MSGPROPS_FAST, 0, MESSAGEID_FIRST, &props, &walk), S_FALSE);
    EXPECT_EQ(walk, nullptr);

    CComPtr<IStoreFolder> folder = openFolder(store, inbox);
    put(folder, "Subject: first\r\n\r\nbody", MSG_UNREAD);
    put(folder, "no header line", 0);
    ASSERT_EQ(folder->GetFolderProperties(0, &folderProps), S_OK);
    EXPECT_EQ(folderProps.dwFolderId, inbox);
    EXPECT_STREQ(folderProps.szName, "Inbox");
    EXPECT_EQ(folderProps.cMessage, 2u);
    EXPECT_EQ(folderProps.cUnread, 1u);
    // cUnread counts only the message committed with MSG_UNREAD. cSubFolders counts "Lists".
    EXPECT_EQ(folderProps.cSubFolders, 1);

    // A commit during the walk does not change it.
    std::vector<std::tuple<MESSAGEID, DWORD, DWORD, std::string>> seen;
    for (HRESULT hr = folder->GetFirstMessage(MSGPROPS_FAST, 0, MESSAGEID_FIRST, &props, &walk); hr == S_OK;
         hr = folder->GetNextMessage(walk, MSGPROPS_FAST, &props)) {
        seen.emplace_back(props.dwMessageId, props.dwState, props.cbMessage, props.pszSubject ? props.pszSubject : "-");
        EXPECT_EQ(folder->FreeMessageProps(&props), S_OK);
        EXPECT_EQ(props.pszSubject, nullptr);
        // Message 3 is committed after the walk has started, yet the walk ends after message 2,
        // because walks work from a snapshot.
        if (seen.size() == 1) put(folder, "Subject: during\r\n\r\n", 0);
    }
    EXPECT_EQ(folder->GetMessageClose(walk), S_OK);
    EXPECT_EQ(seen, (std::vector<std::tuple<MESSAGEID, DWORD, DWORD, std::string>>{
                        {1, MSG_UNREAD, 22, "first"}, {2, 0, 14, "-"}}));
    // Starting at id 3 instead of MESSAGEID_FIRST begins the walk at the message committed during
    // the last walk. Nothing follows it.
    ASSERT_EQ(folder->GetFirstMessage(0, 0, 3, &props, &walk), S_OK);
    EXPECT_STREQ(props.pszSubject, "during");
    folder->FreeMessageProps(&props);
    EXPECT_EQ(folder->GetNextMessage(walk, 0, &props), S_FALSE);
    EXPECT_EQ(folder->GetMessageClose(walk), S_OK);
}

TEST_F(OeStoreCom, StreamsCarryTheExactBytes) {
    CComPtr<IStoreNamespace> store = open();
    const STOREFOLDERID inbox = makeFolder(store, "Inbox");
    CComPtr<IStoreFolder> folder = openFolder(store, inbox);
    std::string bytes(100 * 1024 + 7, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + (i >> 9));
    const MESSAGEID id = put(folder, bytes, 0x10);
    {
        // Released without a commit: no message, no file.
        CComPtr<IStream> dropped;
        MESSAGEID droppedId = 0;
        ASSERT_EQ(folder->CreateStream(nullptr, 0, &dropped, &droppedId), S_OK);
        EXPECT_EQ(dropped->Write("abc", 3, nullptr), S_OK);
    }
    // The folder's directory is named by its decimal id and holds one .eml file per committed
    // message. The uncommitted stream left no file.
    EXPECT_EQ(filesIn(tree / "a" / std::to_string(inbox)), (std::set<std::string>{"messages.tbl", "1.eml"}));

    CComPtr<IStream> stream;
    ASSERT_EQ(folder->OpenMessage(id, IID_IStream, reinterpret_cast<void**>(&stream)), S_OK);
    STATSTG stat;
    ASSERT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(stat.cbSize.QuadPart, bytes.size());
    std::string read;
    std::vector<char> chunk(32 * 1024);
    for (;;) {
        ULONG done = 0;
        // A Read with S_OK and zero bytes marks the end of the stream.
        ASSERT_EQ(stream->Read(chunk.data(), static_cast<ULONG>(chunk.size()), &done), S_OK);
        if (done == 0) break;
        read.append(chunk.data(), done);
    }
    EXPECT_TRUE(read == bytes);
    MESSAGEPROPS props;
    props.cbSize = MESSAGEPROPS_SIZE;
    HENUMSTORE walk = nullptr;
    ASSERT_EQ(folder->GetFirstMessage(0, 0, MESSAGEID_FIRST, &props, &walk), S_OK);
    EXPECT_EQ(props.dwState, 0x10u);
    folder->FreeMessageProps(&props);
    EXPECT_EQ(folder->GetNextMessage(walk, 0, &props), S_FALSE);
    folder->GetMessageClose(walk);
}

TEST_F(OeStoreCom, TransfersCutShortAtAByte) {
    CComPtr<IStoreNamespace> store = open();
    CComPtr<IStoreFolder> folder = openFolder(store, FOLDERID_ROOT);
    const MESSAGEID id = put(folder, "0123456789abcdef", 0);
    CComPtr<IStream> stream;
    ASSERT_EQ(folder->OpenMessage(id, IID_IStream, reinterpret_cast<void**>(&stream)), S_OK);
    char buffer[32] = {};
    ULONG done = 0;
    {
        // cutAt names a stream offset. Reads of 4 and then 32 bytes stop at offset 10, yielding 4
        // bytes and then "456789", and further reads yield 0 bytes.
        ScopedFault fault("IStream.Read", Rule::always(S_OK).cutAt(10));
        EXPECT_EQ(stream->Read(buffer, 4, &done), S_OK);
        EXPECT_EQ(done, 4u);
        EXPECT_EQ(stream->Read(buffer, sizeof buffer, &done), S_OK);
        EXPECT_EQ(std::string(buffer, done), "456789");
        EXPECT_EQ(stream->Read(buffer, sizeof buffer, &done), S_OK);
        EXPECT_EQ(done, 0u);
    }
    {
        // The forced failure moves nothing. Once the rule is gone, reading resumes at offset 10
        // with "abcdef".
        ScopedFault fault("IStream.Read", Rule::once(STG_E_READFAULT));
        EXPECT_EQ(stream->Read(buffer, sizeof buffer, &done), STG_E_READFAULT);
        EXPECT_EQ(done, 0u);
    }
    EXPECT_EQ(stream->Read(buffer, sizeof buffer, &done), S_OK);
    EXPECT_EQ(std::string(buffer, done), "abcdef");

    // A write cut short that still reports success, as the restorer must
    // notice by the count.
    CComPtr<IStream> writer;
    MESSAGEID written = 0;
    ASSERT_EQ(folder->CreateStream(nullptr, 0, &writer, &written), S_OK);
    {
        ScopedFault fault("IStream.Write", Rule::always(S_OK).cutAt(5));
        EXPECT_EQ(writer->Write("0123456789", 10, &done), S_OK);
        EXPECT_EQ(done, 5u);
    }
    {
        // The writer is already at offset 5, so a cut at 7 accepts 2 of the 5 bytes and still
        // returns the forced STG_E_MEDIUMFULL. Stat then shows 7 bytes stored.
        ScopedFault fault("IStream.Write", Rule::once(STG_E_MEDIUMFULL).cutAt(7));
        EXPECT_EQ(writer->Write("56789", 5, &done), STG_E_MEDIUMFULL);
        EXPECT_EQ(done, 2u);
    }
    STATSTG stat;
    ASSERT_EQ(writer->Stat(&stat, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(stat.cbSize.QuadPart, 7u);
}

TEST_F(OeStoreCom, MimeMessagesAnswerHeaderFields) {
    CComPtr<IStoreNamespace> store = open();
    CComPtr<IStoreFolder> folder = openFolder(store, FOLDERID_ROOT);
    // The second Message-ID sits after the blank line, in the body, so GetProp must answer with
    // the header's "<1@x>".
    const MESSAGEID id = put(folder, "Message-ID: <1@x>\r\nDate: today\r\n\r\nMessage-ID: <body>\r\n", 0);
    CComPtr<IMimeMessage> message;
    ASSERT_EQ(folder->OpenMessage(id, IID_IMimeMessage, reinterpret_cast<void**>(&message)), S_OK);
    PROPVARIANT value;
    value.vt = VT_LPSTR;
    ASSERT_EQ(message->GetProp("Message-ID", 0, &value), S_OK);
    EXPECT_STREQ(value.pszVal, "<1@x>");
    EXPECT_EQ(PropVariantClear(&value), S_OK);
    // PropVariantClear frees the returned string and resets vt to VT_EMPTY.
    EXPECT_EQ(value.vt, VT_EMPTY);
    value.vt = VT_LPSTR;
    EXPECT_EQ(message->GetProp("X-Missing", 0, &value), MIME_E_NOT_FOUND);
    // A missing field answers MIME_E_NOT_FOUND and leaves pszVal null.
    EXPECT_EQ(value.pszVal, nullptr);
}

TEST_F(OeStoreCom, StreamsReadTheMessageFileAsTheyAreRead) {
    CComPtr<IStoreNamespace> store = open();
    CComPtr<IStoreFolder> folder = openFolder(store, FOLDERID_ROOT);
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"small", "Subject: s\r\n\r\nbody"},
        {"larger than the header bound and every piece", patterned(platform::oestore::kHeaderLimit + 40 * 1024 + 7)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MESSAGEID id = put(folder, c.bytes, 0);
        const uint64_t before = bytesRead();
        CComPtr<IStream> stream;
        ASSERT_EQ(folder->OpenMessage(id, IID_IStream, reinterpret_cast<void**>(&stream)), S_OK);
        // Opening a stream reads no message bytes. Reading it to the end then counts exactly the
        // file's size, so each byte is read once.
        EXPECT_EQ(bytesRead(), before);
        STATSTG stat;
        ASSERT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
        EXPECT_EQ(stat.cbSize.QuadPart, c.bytes.size());
        EXPECT_TRUE(readToEnd(stream) == c.bytes);
        EXPECT_EQ(bytesRead() - before, c.bytes.size());
    }
}

TEST_F(OeStoreCom, AStreamKeepsTheFileItOpenedAndReportsOneCutShortUnderIt) {
    CComPtr<IStoreNamespace> store = open();
    const STOREFOLDERID inbox = makeFolder(store, "Inbox");
    CComPtr<IStoreFolder> folder = openFolder(store, inbox);
    const std::string bytes = patterned(100 * 1024);
    // Message files live at <root>/<folder id>/<message id>.eml.
    const auto fileOf = [&](MESSAGEID id) {
        return tree / "a" / std::to_string(inbox) / (std::to_string(id) + ".eml");
    };
    const struct {
        const char* change;
        std::function<void(MESSAGEID)> make;
        HRESULT expected;
    } cases[] = {
        {"message deleted",
         [&](MESSAGEID id) { platform::oestore::Store((tree / "a").string()).deleteMessage(inbox, id); }, S_OK},
        {"file replaced",
         [&](MESSAGEID id) {
             std::ofstream(tree / "other", std::ios::binary) << "other bytes";
             fs::rename(tree / "other", fileOf(id));
         },
         S_OK},
        {"file grown in place",
         [&](MESSAGEID id) { std::ofstream(fileOf(id), std::ios::binary | std::ios::app) << "more"; }, S_OK},
        {"file cut short in place", [&](MESSAGEID id) { fs::resize_file(fileOf(id), 10); }, STG_E_DOCFILECORRUPT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        const MESSAGEID id = put(folder, bytes, 0);
        CComPtr<IStream> stream;
        ASSERT_EQ(folder->OpenMessage(id, IID_IStream, reinterpret_cast<void**>(&stream)), S_OK);
        char first[4];
        ULONG done = 0;
        // Reads a first piece, so each change happens while the stream is part way through the
        // message.
        ASSERT_EQ(stream->Read(first, sizeof first, &done), S_OK);
        c.make(id);
        STATSTG stat;
        ASSERT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
        // Whatever the change, the stream keeps the size it had when opened.
        EXPECT_EQ(stat.cbSize.QuadPart, bytes.size());
        std::vector<char> rest(bytes.size());
        EXPECT_EQ(stream->Read(rest.data(), static_cast<ULONG>(rest.size()), &done), c.expected);
        if (c.expected == S_OK) {
            EXPECT_TRUE(std::string(first, sizeof first) + std::string(rest.data(), done) == bytes);
        } else {
            EXPECT_EQ(done, 0u);
        }
    }
}

TEST_F(OeStoreCom, MimeMessagesReadOnlyTheHead) {
    CComPtr<IStoreNamespace> store = open();
    CComPtr<IStoreFolder> folder = openFolder(store, FOLDERID_ROOT);
    const std::string body = "\r\nDate: in the body\r\n" + patterned(512 * 1024);
    // A single field longer than kHeaderLimit, so the Date line after it begins past the bound.
    const std::string filler = "X-Filler: " + std::string(platform::oestore::kHeaderLimit, 'f') + "\r\n";
    const struct {
        const char* name;
        std::string bytes;
        uint64_t mostRead;
    } cases[] = {
        {"a short head", "Message-ID: <1@x>\r\nSubject: s\r\n" + body, 4096},
        {"a head of LF lines", "Message-ID: <1@x>\nSubject: s\n\nDate: in the body\n" + patterned(512 * 1024), 4096},
        {"no head", body, 4096},
        {"a head beyond the bound", "Message-ID: <1@x>\r\n" + filler + "Date: past the bound\r\n" + body,
         platform::oestore::kHeaderLimit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MESSAGEID id = put(folder, c.bytes, 0);
        const uint64_t before = bytesRead();
        CComPtr<IMimeMessage> message;
        ASSERT_EQ(folder->OpenMessage(id, IID_IMimeMessage, reinterpret_cast<void**>(&message)), S_OK);
        EXPECT_LE(bytesRead() - before, c.mostRead);
        for (const char* name : {"Message-ID", "Subject", "Date"}) {
            SCOPED_TRACE(name);
            // The expected value comes from headerField on the whole message, so GetProp must
            // agree with it. This includes ignoring the body's Date and the Date past the bound.
            const std::optional<std::string> expected = platform::oestore::headerField(c.bytes, name);
            PROPVARIANT value;
            value.vt = VT_LPSTR;
            const HRESULT hr = message->GetProp(name, 0, &value);
            EXPECT_EQ(hr, expected ? S_OK : MIME_E_NOT_FOUND);
            if (SUCCEEDED(hr)) {
                EXPECT_EQ(value.pszVal, *expected);
            }
            PropVariantClear(&value);
        }
    }
}

TEST_F(OeStoreCom, MessagesOfAWalkOpenFromItsRows) {
    CComPtr<IStoreNamespace> store = open();
    const STOREFOLDERID inbox = makeFolder(store, "Inbox");
    CComPtr<IStoreFolder> folder = openFolder(store, inbox);
    const std::string body = "\r\n" + patterned(64 * 1024);
    for (const char* subject : {"one", "two", "three", "four"})
        put(folder, std::string("Subject: ") + subject + "\r\n" + body, 0);
    // Each message keyed as the backup does: its fields and its first bytes.
    const auto walkOpening = [&](const std::function<void(MESSAGEID)>& before) {
        std::vector<std::pair<std::string, HRESULT>> seen;
        MESSAGEPROPS props;
        props.cbSize = MESSAGEPROPS_SIZE;
        HENUMSTORE walk = nullptr;
        for (HRESULT hr = folder->GetFirstMessage(MSGPROPS_FAST, 0, MESSAGEID_FIRST, &props, &walk); hr == S_OK;
             hr = folder->GetNextMessage(walk, MSGPROPS_FAST, &props)) {
            before(props.dwMessageId);
            CComPtr<IMimeMessage> message;
            const HRESULT mime =
                folder->OpenMessage(props.dwMessageId, IID_IMimeMessage, reinterpret_cast<void**>(&message));
            CComPtr<IStream> stream;
            EXPECT_EQ(folder->OpenMessage(props.dwMessageId, IID_IStream, reinterpret_cast<void**>(&stream)), mime);
            if (stream) {
                char first[100];
                EXPECT_EQ(stream->Read(first, sizeof first, nullptr), S_OK);
            }
            seen.emplace_back(props.pszSubject ? props.pszSubject : "-", mime);
            folder->FreeMessageProps(&props);
        }
        EXPECT_EQ(folder->GetMessageClose(walk), S_OK);
        return seen;
    };

    const uint64_t bytesBefore = bytesRead();
    const unsigned long tablesBefore = tableReads();
    EXPECT_EQ(walkOpening([](MESSAGEID) {}), (std::vector<std::pair<std::string, HRESULT>>{
                                                 {"one", S_OK}, {"two", S_OK}, {"three", S_OK}, {"four", S_OK}}));
    // The whole walk, with its eight opens, reads the message table once. The bytes read over all
    // four messages stay under one body's size.
    EXPECT_EQ(tableReads() - tablesBefore, 1u);
    EXPECT_LT(bytesRead() - bytesBefore, body.size());

    // Gone since the walk began: deleted, or its file taken away (damage).
    platform::oestore::Store direct((tree / "a").string());
    // Rows still come from the walk's snapshot, so "two" and "four" are listed. Opening a deleted
    // message gives E_INVALIDARG, while a message whose file is gone gives STG_E_DOCFILECORRUPT.
    EXPECT_EQ(walkOpening([&](MESSAGEID id) {
                  if (id == 2) direct.deleteMessage(inbox, 2);
                  if (id == 4) fs::remove(tree / "a" / std::to_string(inbox) / "4.eml");
              }),
              (std::vector<std::pair<std::string, HRESULT>>{
                  {"one", S_OK}, {"two", E_INVALIDARG}, {"three", S_OK}, {"four", STG_E_DOCFILECORRUPT}}));
}

TEST(ExpandEnvironmentStrings, WindowsRules) {
    testsupport::ScopedEnv set("BRIMVEL_TEST_SET", "v\xc3\xa9");
    testsupport::ScopedEnv unset("BRIMVEL_TEST_UNSET", nullptr);
    const struct {
        const char16_t* text;
        std::u16string expanded;
    } cases[] = {
        {u"%BRIMVEL_TEST_SET%/x", u"v\u00e9/x"},
        {u"a%BRIMVEL_TEST_UNSET%b", u"a%BRIMVEL_TEST_UNSET%b"},
        {u"%%", u"%%"},
        {u"100%", u"100%"},
        {u"%BRIMVEL_TEST_UNSET%%BRIMVEL_TEST_SET%", u"%BRIMVEL_TEST_UNSET%v\u00e9"},
        {u"", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(CString(c.text).toUtf8());
        char16_t buffer[64];
        EXPECT_EQ(ExpandEnvironmentStringsW(c.text, buffer, 64), c.expanded.size() + 1);
        EXPECT_EQ(std::u16string(buffer), c.expanded);
    }
    // Too small: the size needed, terminator included, and nothing promised
    // in the buffer.
    char16_t small[3];
    EXPECT_EQ(ExpandEnvironmentStringsW(u"%BRIMVEL_TEST_SET%/x", small, 3), 5u);
    EXPECT_EQ(ExpandEnvironmentStringsW(u"%BRIMVEL_TEST_SET%/x", nullptr, 0), 5u);
}

TEST(MailClientFolder, LivesInTheDataHome) {
    testsupport::ScopedEnv data("XDG_DATA_HOME", "/tmp/brimvel-data");
    // The mail client folder is a fixed subpath under XDG_DATA_HOME.
    EXPECT_EQ(platform::oestore::mailClientFolder().toUtf8(), "/tmp/brimvel-data/brimvel/mailclient");
}

}  // namespace
