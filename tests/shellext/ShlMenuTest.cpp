// The context menu against a fake program on a bus of the test's own: which
// items a selection gets and where they go in either mode, when the menu
// stays empty, what each command sends, and the selections it refuses.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "AutomationBus.h"
#include "platform/process/OsProfile.h"
#include "platform/shell/ShellContextMenu.h"
#include "platform/text/Utf.h"
#include "shellext/ProxyWorker.h"
#include "shellext/ShellExtensionModule.h"
#include "shellext/ShlMenu.h"
#include "support/TestEnvironment.h"

namespace {

using shellext::ProxyWorkerTimes;
using shellexttest::AutomationBus;
using Calls = std::vector<std::pair<std::string, std::string>>;

// Bound for each call to the fake program in the ordinary cases, and the wait given to priming. It
// is long enough that a working bus never reaches it, while kShortBoundMs is meant to run out when
// a call is held or hung.
constexpr DWORD kGenerousMs = 10000;
constexpr DWORD kShortBoundMs = 200;
// Command id range given to QueryContextMenu. The test expects each item at kFirstId plus its
// offset, so the first item inserted gets 100, the second 101, and so on.
constexpr UINT kFirstId = 100;
constexpr UINT kLastId = 200;

// Texts the test expects on the items: each ends in the key the menu asks GetDictionaryMessage
// for, as listed in perMenu below.
const std::string kAddText = "text:MsgContextMenuAddToList";
const std::string kBackupText = "text:MsgContextMenuBackup";
const std::string kRemoveText = "text:MsgContextMenuRemoveFromBackup";

// The selection as the file manager hands it: each file's local path, none
// for a file without one.
class TestFileList final : public IDataObject {
public:
    // With listsFiles false, GetFileCount fails with DV_E_FORMATETC, standing for a data object
    // that carries no file list.
    explicit TestFileList(std::vector<std::optional<std::string>> paths, bool listsFiles = true)
        : paths_(std::move(paths)), listsFiles_(listsFiles) {}

    // QueryInterface refuses every interface, and AddRef and Release return fixed counts, because
    // each list lives on the test's stack and the counts never decide its lifetime.
    HRESULT QueryInterface(REFIID, void** object) override {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }

    HRESULT GetFileCount(UINT* count) override {
        if (!listsFiles_) return DV_E_FORMATETC;
        *count = static_cast<UINT>(paths_.size());
        return S_OK;
    }
    // Returns 0 for an index past the end or a file with no path. A null buffer returns the full
    // length; otherwise at most size - 1 bytes are copied and terminated, e.g. a 10-byte path with
    // size 8 copies 7 and returns 7.
    UINT GetFilePath(UINT index, char* buffer, UINT size) override {
        if (index >= paths_.size() || !paths_[index]) return 0;
        const std::string& path = *paths_[index];
        if (!buffer) return static_cast<UINT>(path.size());
        const size_t copied = std::min<size_t>(path.size(), size - 1);
        path.copy(buffer, copied);
        buffer[copied] = '\0';
        return static_cast<UINT>(copied);
    }

private:
    std::vector<std::optional<std::string>> paths_;
    bool listsFiles_;
};

struct MenuItem {
    UINT id;
    UINT flags;
    std::string text;
    // The defaulted == lets EXPECT_EQ compare whole item vectors, and the operator<< below lets
    // gtest print both sides when they differ.
    bool operator==(const MenuItem&) const = default;
};

std::ostream& operator<<(std::ostream& out, const MenuItem& item) {
    return out << "{" << item.id << ", " << item.flags << ", " << item.text << "}";
}

// A menu that keeps what was inserted where; it may hold items already.
class RecordingMenu final : public IContextMenuTarget {
public:
    explicit RecordingMenu(std::vector<MenuItem> items = {}) : items(std::move(items)) {}
    // A position past the end is clamped to an append. With {Open, Copy} and position 1, the item
    // goes between the two; with refuse set, nothing is inserted and FALSE is returned.
    BOOL InsertItem(UINT position, UINT flags, UINT commandId, LPCWSTR text) override {
        if (refuse) return FALSE;
        const size_t at = std::min<size_t>(position, items.size());
        items.insert(items.begin() + static_cast<std::ptrdiff_t>(at),
                     MenuItem{commandId, flags, platform::utf16ToUtf8(text)});
        return TRUE;
    }
    std::vector<MenuItem> items;
    bool refuse = false;
};

// Items already on the menu, with ids outside kFirstId..kLastId, so each case can see where the
// extension's items land relative to them.
const MenuItem kOpen{1, 0, "Open"};
const MenuItem kCopy{2, 0, "Copy"};

// One menu object, made through the module as the file manager makes it.
struct Menu {
    // Goes through GetClassObject, CreateInstance for IShellExtInit, then QueryInterface for
    // IContextMenu3. A failure is recorded with EXPECT and leaves the pointer null; the factory is
    // released once the object exists.
    Menu() {
        IClassFactory* factory = nullptr;
        EXPECT_EQ(shellext::CShellExtensionModule::instance().GetClassObject(shellext::CLSID_ShlMenu, IID_IClassFactory,
                                                                             reinterpret_cast<void**>(&factory)),
                  S_OK);
        if (!factory) return;
        EXPECT_EQ(factory->CreateInstance(nullptr, IID_IShellExtInit, reinterpret_cast<void**>(&init)), S_OK);
        factory->Release();
        if (init) {
            EXPECT_EQ(init->QueryInterface(IID_IContextMenu3, reinterpret_cast<void**>(&menu)), S_OK);
        }
    }
    // Two references are held, one per interface pointer, so both are released.
    ~Menu() {
        if (menu) menu->Release();
        if (init) init->Release();
    }
    // The file list lives only for this call, so the menu has to read every path during
    // Initialize.
    HRESULT initialize(std::vector<std::optional<std::string>> paths) {
        TestFileList files(std::move(paths));
        return init->Initialize(nullptr, &files, nullptr);
    }
    HRESULT query(RecordingMenu& target, UINT index = 0, UINT flags = CMF_NORMAL) {
        return menu->QueryContextMenu(&target, index, kFirstId, kLastId, flags);
    }
    // Passes the offset through MAKEINTRESOURCEA, choosing a command by its offset from kFirstId
    // rather than by name. Only lpVerb is set.
    HRESULT invoke(WORD offset) {
        CMINVOKECOMMANDINFO info;
        info.lpVerb = MAKEINTRESOURCEA(offset);
        return menu->InvokeCommand(&info);
    }
    IShellExtInit* init = nullptr;
    IContextMenu3* menu = nullptr;
};

class ContextMenu : public ::testing::Test {
protected:
    // Order matters: the menu class is installed, the bus checked, worker times set, and the
    // worker primed with the generous wait before the program's server is checked.
    void SetUp() override {
        shellext::InstallShlMenu();
        ASSERT_TRUE(bus_.running());
        shellext::setProxyWorkerTimes(ProxyWorkerTimes{kGenerousMs, 10000});
        ASSERT_TRUE(shellext::PrimeProxyWorker(kGenerousMs));
        ASSERT_TRUE(bus_.serverRunning());
    }
    // The bus is unhung before the worker is stopped, the same order each test loop uses. Times,
    // the class creator and the OS profile then go back to their defaults so the next test starts
    // in the default mode.
    void TearDown() override {
        bus_.setHang(false);
        shellext::StopProxyWorker();
        shellext::setProxyWorkerTimes(ProxyWorkerTimes{});
        shellext::CShellExtensionModule::instance().setClassCreator(shellext::CLSID_ShlMenu, nullptr);
        platform::resetOsProfile();
    }

    // The calls the menu made, without the connection checks.
    Calls menuCalls() {
        // Keeps the log's order and drops only the Progress message lookups, so the expected
        // sequences list just what the menu asks.
        Calls calls;
        for (auto& call : bus_.callLog())
            if (call != Calls::value_type{"GetDictionaryMessage", "Progress"}) calls.push_back(std::move(call));
        return calls;
    }
    // The commands the program got.
    Calls commands() {
        // Only the three command methods, in the order the program received them.
        Calls calls;
        for (auto& call : bus_.callLog())
            if (call.first == "AddBackupItem" || call.first == "MakeBackup" || call.first == "RemoveBackupItem")
                calls.push_back(std::move(call));
        return calls;
    }

    AutomationBus bus_;
};

// Case 1: status 0 and two existing files give one item, backup, at the top. Case 2: status 1
// gives three owner-drawn items, each inserted at the top in the order remove, backup, add, so the
// last one inserted (kFirstId + 2) ends up first. Case 3: the classic profile puts the same three,
// without flags, at index 1 in insertion order.
TEST_F(ContextMenu, TheSelectionAndTheShellDecideWhichItemsGoWhere) {
    constexpr UINT kOwnerDraw = IContextMenuTarget::kOwnerDraw;
    const struct {
        const char* name;
        std::optional<platform::OsProfile> profile;
        std::vector<std::optional<std::string>> paths;
        int status;
        HRESULT result;
        std::vector<MenuItem> menu;
    } cases[] = {
        {"all listed, none stored",
         std::nullopt,
         {"/home/ann/exists-a.txt", "/home/ann/exists-b"},
         0,
         1,
         {{kFirstId, kOwnerDraw, kBackupText}, kOpen, kCopy}},
        {"owner-drawn at the top",
         std::nullopt,
         {"/home/ann/new.txt", "/home/ann/exists.txt"},
         1,
         3,
         {{kFirstId + 2, kOwnerDraw, kAddText},
          {kFirstId + 1, kOwnerDraw, kBackupText},
          {kFirstId, kOwnerDraw, kRemoveText},
          kOpen,
          kCopy}},
        {"classic at the index",
         platform::OsProfile{4, 0, 1381, true},
         {"/home/ann/new.txt", "/home/ann/exists.txt"},
         1,
         3,
         {kOpen, {kFirstId, 0, kRemoveText}, {kFirstId + 1, 0, kBackupText}, {kFirstId + 2, 0, kAddText}, kCopy}},
    };
    for (const auto& c : cases) {
        if (c.profile)
            platform::setOsProfile(*c.profile);
        else
            platform::resetOsProfile();
        bus_.setStatus(c.status);
        Menu menu;
        ASSERT_EQ(menu.initialize(c.paths), S_OK) << c.name;
        RecordingMenu target({kOpen, kCopy});
        // Index 1 is between Open and Copy; only the classic case uses it.
        EXPECT_EQ(menu.query(target, 1), c.result) << c.name;
        EXPECT_EQ(target.items, c.menu) << c.name;
    }
    // The texts first: without them there is no menu to build.
    const Calls perMenu{{"GetDictionaryMessage", "MsgContextMenuAddToList"},
                        {"GetDictionaryMessage", "MsgContextMenuRemoveFromBackup"},
                        {"GetDictionaryMessage", "MsgContextMenuBackup"},
                        {"GetItemBackupStatus", "/home/ann/new.txt"},
                        {"ItemExists", "/home/ann/new.txt"},
                        {"GetItemBackupStatus", "/home/ann/exists.txt"},
                        {"ItemExists", "/home/ann/exists.txt"}};
    // Each case builds one menu with two paths, so each makes 7 calls: three texts, then status
    // and existence for each file. The total is 3 × 7 = 21, and only the last menu's 7 are
    // compared.
    const Calls calls = menuCalls();
    ASSERT_EQ(calls.size(), 3 * perMenu.size());
    EXPECT_EQ(Calls(calls.end() - static_cast<std::ptrdiff_t>(perMenu.size()), calls.end()), perMenu);
}

// Too few ids (two where up to three items may be needed), a last id below the first, or
// CMF_DEFAULTONLY each yield 1 with no item. The empty call log shows these checks come before any
// question to the program.
TEST_F(ContextMenu, NoRoomOrNoMenuInsertsNothing) {
    const struct {
        const char* name;
        UINT firstId;
        UINT lastId;
        UINT flags;
    } cases[] = {{"two free ids", 100, 101, CMF_NORMAL},
                 {"last below first", 100, 5, CMF_NORMAL},
                 {"default only", 100, 200, CMF_DEFAULTONLY}};
    Menu menu;
    ASSERT_EQ(menu.initialize({"/home/ann/new.txt"}), S_OK);
    for (const auto& c : cases) {
        RecordingMenu target;
        EXPECT_EQ(menu.menu->QueryContextMenu(&target, 0, c.firstId, c.lastId, c.flags), 1) << c.name;
        EXPECT_TRUE(target.items.empty()) << c.name;
    }
    EXPECT_TRUE(menuCalls().empty());
    // A null target is refused outright, while a target that refuses every insert yields E_FAIL.
    EXPECT_EQ(menu.menu->QueryContextMenu(nullptr, 0, kFirstId, kLastId, CMF_NORMAL), E_INVALIDARG);
    RecordingMenu full;
    full.refuse = true;
    EXPECT_EQ(menu.query(full), E_FAIL) << "a menu that takes no item";
}

// A bus that hangs past the short bound fails the query with E_FAIL, while a failed text lookup
// returns 0; either way no item is inserted.
TEST_F(ContextMenu, AProgramThatCannotAnswerLeavesTheMenuEmpty) {
    const struct {
        const char* name;
        void (*failIt)(AutomationBus&);
        HRESULT result;
    } cases[] = {
        {"priming outlasts the bound",
         [](AutomationBus& bus) {
             shellext::setProxyWorkerTimes(ProxyWorkerTimes{kShortBoundMs, 10000});
             bus.setHang(true);
         },
         E_FAIL},
        {"a text cannot be fetched", [](AutomationBus& bus) { bus.setFailing("GetDictionaryMessage", true); }, 0},
    };
    for (const auto& c : cases) {
        Menu menu;
        ASSERT_EQ(menu.initialize({"/home/ann/new.txt"}), S_OK) << c.name;
        c.failIt(bus_);
        RecordingMenu target;
        EXPECT_EQ(menu.query(target), c.result) << c.name;
        EXPECT_TRUE(target.items.empty()) << c.name;
        // Undone on every pass so the next case starts with a working bus and a freshly primed
        // worker.
        bus_.setHang(false);
        bus_.setFailing("GetDictionaryMessage", false);
        shellext::StopProxyWorker();
        shellext::setProxyWorkerTimes(ProxyWorkerTimes{kGenerousMs, 10000});
    }
}

// A file the program says nothing of may be listed or not, stored or not:
// the menu offers every item for it, and asks nothing of the files after it.
TEST_F(ContextMenu, AFileOfUnknownStateGetsEveryItem) {
    // Status 0 with these files would give only the backup item (see the first test). A failure or
    // timeout on either per-file question instead yields all three items.
    bus_.setStatus(0);
    const struct {
        const char* name;
        void (*failIt)(AutomationBus&);
    } cases[] = {
        {"the status call fails", [](AutomationBus& bus) { bus.setFailing("GetItemBackupStatus", true); }},
        {"the list call fails", [](AutomationBus& bus) { bus.setFailing("ItemExists", true); }},
        {"the status never comes",
         [](AutomationBus& bus) {
             shellext::setProxyWorkerTimes(ProxyWorkerTimes{kShortBoundMs, 10000});
             bus.holdMethod("GetItemBackupStatus");
         }},
    };
    for (const auto& c : cases) {
        Menu menu;
        ASSERT_EQ(menu.initialize({"/home/ann/exists.txt", "/home/ann/exists-too.txt"}), S_OK) << c.name;
        // Taken after Initialize so that only the query's calls are checked. No call from then on
        // may name the second file.
        const size_t before = bus_.callLog().size();
        c.failIt(bus_);
        RecordingMenu target;
        EXPECT_EQ(menu.query(target), 3) << c.name;
        EXPECT_EQ(target.items, (std::vector<MenuItem>{{kFirstId + 2, IContextMenuTarget::kOwnerDraw, kAddText},
                                                       {kFirstId + 1, IContextMenuTarget::kOwnerDraw, kBackupText},
                                                       {kFirstId, IContextMenuTarget::kOwnerDraw, kRemoveText}}))
            << c.name;
        bus_.setHang(false);
        bus_.setFailing("GetItemBackupStatus", false);
        bus_.setFailing("ItemExists", false);
        const Calls calls = bus_.callLog();
        for (auto call = calls.begin() + static_cast<std::ptrdiff_t>(before); call != calls.end(); ++call)
            EXPECT_NE(call->second, "/home/ann/exists-too.txt") << c.name << ": " << call->first;
        shellext::StopProxyWorker();
        shellext::setProxyWorkerTimes(ProxyWorkerTimes{kGenerousMs, 10000});
    }
}

// However many files are selected and however slow the program, the menu is
// built within its one deadline (the file manager waits for it on its main
// thread); files it could not ask about count as of unknown state.
TEST_F(ContextMenu, ThreeThousandFilesGetTheirMenuWithinTheDeadline) {
    // Passed as the third ProxyWorkerTimes field: the one bound for building the whole menu.
    constexpr DWORD kDeadlineMs = 1000;
    // Room for the scheduler of a loaded machine; far below what asking
    // about every file would take.
    constexpr auto kMargin = std::chrono::milliseconds(4000);
    std::vector<std::optional<std::string>> paths;
    for (int i = 0; i < 3000; ++i) paths.emplace_back("/home/ann/file-" + std::to_string(i) + ".txt");
    const struct {
        const char* name;
        void (*slowIt)(AutomationBus&);
        HRESULT result;
        size_t items;
    } programs[] = {
        {"slow", [](AutomationBus& bus) { bus.setDelay(5); }, 3, 3},
        {"never tells a status", [](AutomationBus& bus) { bus.holdMethod("GetItemBackupStatus"); }, 3, 3},
        {"never answers", [](AutomationBus& bus) { bus.setHang(true); }, E_FAIL, 0},
    };
    for (const auto& program : programs) {
        // Set again on every pass, since the previous pass stopped the worker.
        shellext::setProxyWorkerTimes(ProxyWorkerTimes{kGenerousMs, 10000, kDeadlineMs});
        Menu menu;
        ASSERT_EQ(menu.initialize(paths), S_OK) << program.name;
        program.slowIt(bus_);
        RecordingMenu target;
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(menu.query(target), program.result) << program.name;
        // The query must end within the deadline plus kMargin, 1000 + 4000 = 5000 ms.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(kDeadlineMs) + kMargin)
            << program.name;
        EXPECT_EQ(target.items.size(), program.items) << program.name;
        bus_.setHang(false);
        bus_.setDelay(0);
        shellext::StopProxyWorker();
    }
}

TEST_F(ContextMenu, EachCommandSendsTheSelection) {
    // Status 1 gives all three items, so offset 0 is remove, 1 is backup and 2 is add.
    bus_.setStatus(1);
    Menu menu;
    ASSERT_EQ(menu.initialize({"/a.txt", "/b"}), S_OK);
    RecordingMenu target;
    ASSERT_EQ(menu.query(target), 3);
    // Offsets follow the order of insertion: remove, backup, add.
    EXPECT_EQ(menu.invoke(0), S_OK);
    // Remove and backup send one call with every path, each preceded by '|'; add sends one call
    // per path.
    EXPECT_EQ(commands(), (Calls{{"RemoveBackupItem", "|/a.txt|/b"}}));
    EXPECT_EQ(menu.invoke(1), S_OK);
    EXPECT_EQ(menu.invoke(2), S_OK);
    // An offset past the last item still returns S_OK but sends nothing, as the final list shows.
    EXPECT_EQ(menu.invoke(3), S_OK) << "no such command";
    CMINVOKECOMMANDINFO byName;
    byName.lpVerb = "open";
    // A verb given as a string is refused.
    EXPECT_EQ(menu.menu->InvokeCommand(&byName), E_INVALIDARG);
    EXPECT_EQ(commands(), (Calls{{"RemoveBackupItem", "|/a.txt|/b"},
                                 {"MakeBackup", "|/a.txt|/b"},
                                 {"AddBackupItem", "/a.txt"},
                                 {"AddBackupItem", "/b"}}));
}

TEST_F(ContextMenu, ANameWithABarIsOnlyEverSentAlone) {
    // A path holding '|' is left out of the joined remove and backup calls but still goes alone
    // through add. Selected alone, only add sends anything.
    bus_.setStatus(1);
    const struct {
        const char* name;
        std::vector<std::optional<std::string>> paths;
        Calls sent;
    } cases[] = {
        {"with another name",
         {"/home/a|b.txt", "/home/c"},
         {{"RemoveBackupItem", "|/home/c"},
          {"MakeBackup", "|/home/c"},
          {"AddBackupItem", "/home/a|b.txt"},
          {"AddBackupItem", "/home/c"}}},
        {"alone", {"/home/x|y"}, {{"AddBackupItem", "/home/x|y"}}},
    };
    // The bus log spans the whole test, so each case compares only what it added after the
    // previous case.
    size_t before = 0;
    for (const auto& c : cases) {
        Menu menu;
        ASSERT_EQ(menu.initialize(c.paths), S_OK) << c.name;
        RecordingMenu target;
        ASSERT_EQ(menu.query(target), 3) << c.name;
        for (WORD offset : {0, 1, 2}) EXPECT_EQ(menu.invoke(offset), S_OK) << c.name << " " << offset;
        const Calls sent = commands();
        EXPECT_EQ(Calls(sent.begin() + static_cast<std::ptrdiff_t>(before), sent.end()), c.sent) << c.name;
        before = sent.size();
    }
}

TEST_F(ContextMenu, ACallThatOutlastsTheBoundFailsButStillReachesTheProgram) {
    bus_.setStatus(1);
    Menu menu;
    ASSERT_EQ(menu.initialize({"/a.txt", "/b"}), S_OK);
    RecordingMenu target;
    ASSERT_EQ(menu.query(target), 3);
    shellext::setProxyWorkerTimes(ProxyWorkerTimes{kShortBoundMs, 10000});
    bus_.holdMethod("AddBackupItem");
    // Add fails once the short bound passes while the call is held. The loop then polls for up to
    // 10 s for the worker to deliver it late, and only the first path goes out.
    EXPECT_EQ(menu.invoke(2), E_FAIL);
    // The worker may send it only after the caller gave up.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (commands().empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(commands(), (Calls{{"AddBackupItem", "/a.txt"}})) << "the names after it are not sent";
}

TEST_F(ContextMenu, ALongNameArrivesWhole) {
    // 590 'x' plus the rest makes the name longer than 600 UTF-16 units, as the assertion checks.
    const std::string path = "/home/ann/" + std::string(590, 'x') + "\u00e9.txt";
    ASSERT_GT(platform::utf8ToUtf16(path).size(), 600u);
    bus_.setStatus(0);
    Menu menu;
    ASSERT_EQ(menu.initialize({path}), S_OK);
    RecordingMenu target;
    // With status 0 there is no remove item, so offset 0 is backup and offset 1 is add.
    ASSERT_EQ(menu.query(target), 2) << "backup and add";
    EXPECT_EQ(menu.invoke(1), S_OK);
    EXPECT_EQ(commands(), (Calls{{"AddBackupItem", path}}));
}

TEST_F(ContextMenu, TheSelectionIsReadFromTheFileList) {
    bus_.setStatus(0);
    Menu menu;
    TestFileList noFiles({}, false);
    // No file list and no data object are both refused with E_INVALIDARG.
    EXPECT_EQ(menu.init->Initialize(nullptr, &noFiles, nullptr), E_INVALIDARG);
    EXPECT_EQ(menu.init->Initialize(nullptr, nullptr, nullptr), E_INVALIDARG);

    // Files without a local path and names that are not UTF-8 are left out.
    ASSERT_EQ(menu.initialize({std::nullopt, "/home/ann/ok.txt", "/home/ann/bad\xff"}), S_OK);
    RecordingMenu target;
    ASSERT_EQ(menu.query(target), 2);
    const Calls calls = menuCalls();
    // Three text lookups plus status and existence for the one usable file.
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(Calls(calls.begin() + 3, calls.end()),
              (Calls{{"GetItemBackupStatus", "/home/ann/ok.txt"}, {"ItemExists", "/home/ann/ok.txt"}}));
    EXPECT_EQ(calls[0].first, "GetDictionaryMessage");
}

TEST_F(ContextMenu, TheApplicationsFolderGetsNoMenu) {
    // XDG_DATA_HOME is pointed at a temporary tree, and its applications folder is the one
    // refused. A differently cased name, or the folder anywhere but first in the selection, is
    // accepted.
    const testsupport::TempTree data;
    const testsupport::ScopedEnv dataHome("XDG_DATA_HOME", data.root().string());
    const std::string applications = (data / "applications").string();
    const struct {
        std::vector<std::optional<std::string>> paths;
        HRESULT result;
    } cases[] = {{{applications}, E_FAIL},
                 {{applications, "/home/ann/a.txt"}, E_FAIL},
                 {{(data / "Applications").string()}, S_OK},
                 {{"/home/ann/a.txt", applications}, S_OK}};
    for (const auto& c : cases) {
        Menu menu;
        EXPECT_EQ(menu.initialize(c.paths), c.result) << *c.paths.front();
    }
}

// A plain test with no bus: while the object exists the module cannot unload; once the block ends
// it can. The class creator is cleared here because there is no TearDown.
TEST(ContextMenuObject, MenuMessagesAndCommandStringsAskNothing) {
    shellext::InstallShlMenu();
    {
        Menu menu;
        ASSERT_NE(menu.menu, nullptr);
        EXPECT_EQ(shellext::CShellExtensionModule::instance().CanUnloadNow(), S_FALSE);
        for (const IID& iid : {IID_IUnknown, IID_IContextMenu, IID_IContextMenu2}) {
            IUnknown* other = nullptr;
            EXPECT_EQ(menu.init->QueryInterface(iid, reinterpret_cast<void**>(&other)), S_OK);
            if (other) other->Release();
        }
        MenuLResult result = 7;
        // Measure, draw and any other message.
        for (UINT message : {0x2Cu, 0x2Bu, 0x117u}) {
            EXPECT_EQ(menu.menu->HandleMenuMsg(message, 0, 0), S_OK);
            EXPECT_EQ(menu.menu->HandleMenuMsg2(message, 0, 0, nullptr), S_OK);
            EXPECT_EQ(menu.menu->HandleMenuMsg2(message, 0, 0, &result), S_OK);
        }
        // GetCommandString returns S_OK and leaves the buffer as it was.
        char name[8] = "keep";
        EXPECT_EQ(menu.menu->GetCommandString(0, 0, nullptr, name, sizeof name), S_OK);
        EXPECT_STREQ(name, "keep");
        EXPECT_EQ(menu.menu->InvokeCommand(nullptr), E_INVALIDARG);
    }
    EXPECT_EQ(shellext::CShellExtensionModule::instance().CanUnloadNow(), S_OK);
    shellext::CShellExtensionModule::instance().setClassCreator(shellext::CLSID_ShlMenu, nullptr);
}

}  // namespace
