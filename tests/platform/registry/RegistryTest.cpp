/*
 * Checks the registry API, which is stored in hive files. For each test the fixture points the
 * user and system configuration variables at a fresh temporary folder, so the user hive shows up
 * as user.hive under userFolder() and the machine hive under system/registry. Small helpers turn
 * text and numbers into value bytes, read files whole, and list subkeys or values by index. The
 * tests then check several things against those files and the API results: case folding, ordering,
 * deletes, the merged classes view, file permissions, damaged hives, change callbacks within and
 * across processes, save and restore, fault points, and .reg import and export.
 */
#include "platform/registry/Registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/errors/Faults.h"
#include "platform/process/Thread.h"
#include "support/ChildProcess.h"

namespace {

namespace fs = std::filesystem;

// Little-endian UTF-16: each unit becomes its low byte, then its high byte, plus two zero bytes
// for the terminator. For example, u"Value" gives 5 × 2 + 2 = 12 bytes, the size checked at 463.
std::vector<BYTE> bytesOf(std::u16string_view text, bool terminator = true) {
    std::vector<BYTE> out;
    for (char16_t c : text) out.push_back(static_cast<BYTE>(c)), out.push_back(static_cast<BYTE>(c >> 8));
    if (terminator) out.push_back(0), out.push_back(0);
    return out;
}

// Little-endian, so dword(42) is {42, 0, 0, 0}.
std::vector<BYTE> dword(DWORD v) { return {BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)}; }

std::string readBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Points the user and machine hives into a temporary folder for one test and
// puts the environment back afterwards.
class Registry : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep the hive folders of different runs and different tests
        // apart.
        root_ = fs::temp_directory_path() / ("brimvel-registry-" + std::to_string(getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(root_ / "config");
        fs::create_directories(root_ / "system");
        // save records the old value before overwriting it, and TearDown puts it back.
        save("XDG_CONFIG_HOME", (root_ / "config").string());
        save("BRIMVEL_SYSTEM_CONFIG_DIR", (root_ / "system").string());
    }
    void TearDown() override {
        // A variable that was unset before the test is unset again rather than set to an empty
        // string.
        for (auto& [name, value] : saved_) value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
        fs::remove_all(root_);
    }
    void save(const std::string& name, const std::string& value) {
        const char* old = std::getenv(name.c_str());
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        setenv(name.c_str(), value.c_str(), 1);
    }
    fs::path userFolder() const { return root_ / "config" / "brimvel" / "registry"; }

    // Uses EXPECT rather than ASSERT, so a failed create is recorded and the test goes on with
    // whatever key came back.
    HKEY create(HKEY root, const char16_t* path, REGSAM access = KEY_ALL_ACCESS) {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExW(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        return key;
    }
    void set(HKEY key, const char16_t* name, DWORD type, const std::vector<BYTE>& data) {
        EXPECT_EQ(RegSetValueExW(key, name, 0, type, data.data(), static_cast<DWORD>(data.size())), ERROR_SUCCESS);
    }
    std::vector<BYTE> query(HKEY key, const char16_t* name, DWORD* type = nullptr) {
        DWORD size = 0;
        // The first call only asks for the size. On failure the result is the one byte 0xEE, which
        // matches none of the expected byte strings these tests compare against.
        if (RegQueryValueExW(key, name, nullptr, type, nullptr, &size) != ERROR_SUCCESS) return {0xEE};
        std::vector<BYTE> data(size);
        EXPECT_EQ(RegQueryValueExW(key, name, nullptr, type, data.data(), &size), ERROR_SUCCESS);
        return data;
    }
    std::vector<std::u16string> subkeys(HKEY key) {
        std::vector<std::u16string> names;
        char16_t name[256];
        for (DWORD i = 0;; ++i) {
            // The size is reset each round because the call overwrites it with the length of the
            // name. Any result other than success, including the end of the list, stops the loop.
            DWORD size = 256;
            if (RegEnumKeyExW(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
            // The size comes back in characters, without the terminator, so the string holds just
            // the name.
            names.emplace_back(name, size);
        }
        return names;
    }
    std::vector<std::u16string> values(HKEY key) {
        std::vector<std::u16string> names;
        char16_t name[256];
        for (DWORD i = 0;; ++i) {
            DWORD size = 256;
            if (RegEnumValueW(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
            names.emplace_back(name, size);
        }
        return names;
    }

    fs::path root_;
    // Each entry is a variable name with its value from before the test, or nullopt if it was
    // unset.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Waits for a one-shot change callback, never for long.
struct ChangeFlag {
    std::mutex m;
    std::condition_variable cv;
    int count = 0;
    // Adds one to count under the mutex and wakes any waiter. The lambda captures this, so the
    // flag must stay alive as long as the registration can still fire.
    RegChangeCallback callback() {
        return [this] {
            std::lock_guard lock(m);
            ++count;
            cv.notify_all();
        };
    }
    // Returns true once any change has arrived and false when the limit runs out; count is never
    // reset, so only the first change is told apart.
    bool wait(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        std::unique_lock lock(m);
        return cv.wait_for(lock, limit, [&] { return count > 0; });
    }
};

TEST_F(Registry, KeysAndValuesCompareFoldedAndKeepTheirCase) {
    DWORD disposition = 0;
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Brimvel\\Test", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, &disposition),
              ERROR_SUCCESS);
    // The first create makes the key; reopening it below with different case reports
    // REG_OPENED_EXISTING_KEY instead.
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    set(key, u"Count", REG_DWORD, dword(42));
    set(key, u"Name", REG_SZ, bytesOf(u"Value"));
    set(key, nullptr, REG_SZ, bytesOf(u"default"));
    // The null name above set the default value, which reads back under the empty name at 457.
    RegCloseKey(key);

    HKEY again = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\brimvel\\TEST", 0, nullptr, 0, KEY_READ, nullptr, &again,
                              &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    DWORD type = 0;
    EXPECT_EQ(query(again, u"count", &type), dword(42));
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(query(again, u""), bytesOf(u"default"));
    // Values are listed in the order they were created and in their original case, with the
    // default value as the empty name.
    EXPECT_EQ(values(again), (std::vector<std::u16string>{u"Count", u"Name", u""}));

    // Sizes: asking without a buffer, and a buffer one byte short.
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(again, u"Name", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 12u);
    BYTE small[11];
    size = sizeof small;
    // An 11-byte buffer is one byte short of the 12 needed, so the call reports ERROR_MORE_DATA
    // and writes the needed size back.
    EXPECT_EQ(RegQueryValueExW(again, u"Name", nullptr, nullptr, small, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 12u);
    EXPECT_EQ(RegQueryValueExW(again, u"Missing", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);

    // A read-only handle cannot write.
    const BYTE one = 1;
    EXPECT_EQ(RegSetValueExW(again, u"X", 0, REG_BINARY, &one, 1), ERROR_ACCESS_DENIED);

    HKEY parent = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"software\\BRIMVEL", 0, KEY_READ, &parent), ERROR_SUCCESS);
    // The subkey is listed as "Test", the case it was created with, even though it was reopened as
    // "TEST".
    EXPECT_EQ(subkeys(parent), std::vector<std::u16string>{u"Test"});
    RegCloseKey(parent);
    RegCloseKey(again);
    // The handle is already closed, so a second close is refused.
    EXPECT_EQ(RegCloseKey(again), ERROR_INVALID_HANDLE);
    struct stat st {};
    ASSERT_EQ(stat((userFolder() / "user.hive").c_str(), &st), 0);
    // The hive file is readable and writable by its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(Registry, ReadOnlyOpenOfAMissingKeyCreatesNothing) {
    HKEY key = nullptr;
    // A failed open must not even create the registry folder.
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Missing", 0, KEY_ALL_ACCESS, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(fs::exists(userFolder()));
    HKEY created = create(HKEY_CURRENT_USER, u"Software\\Present");
    RegCloseKey(created);
    const std::string before = readBytes(userFolder() / "user.hive");
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Present\\Missing", 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
    // A failed read-only open leaves the existing hive byte for byte unchanged.
    EXPECT_EQ(readBytes(userFolder() / "user.hive"), before);
}

TEST_F(Registry, BadPathsAreRefused) {
    HKEY key = nullptr;
    // A leading backslash and an empty part between two backslashes are both bad path names, while
    // a 256-character key name is refused as a bad parameter.
    for (const char16_t* path : {u"\\Leading", u"Double\\\\Slash"})
        EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_READ, nullptr, &key, nullptr),
                  ERROR_BAD_PATHNAME);
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, std::u16string(256, u'k').c_str(), 0, nullptr, 0, KEY_READ, nullptr,
                              &key, nullptr),
              ERROR_INVALID_PARAMETER);
}

TEST_F(Registry, SubkeysEnumerateByFoldedNameAndValuesByCreation) {
    HKEY key = create(HKEY_CURRENT_USER, u"Order");
    for (const char16_t* name : {u"b", u"_x", u"C", u"a", u"B2"}) RegCloseKey(create(key, name));
    for (const char16_t* name : {u"zeta", u"Alpha", u"mid"}) set(key, name, REG_DWORD, dword(1));
    // Case-insensitive order. "_x" sorting after "C" matches a comparison that folds to upper
    // case, where '_' comes after 'Z'.
    EXPECT_EQ(subkeys(key), (std::vector<std::u16string>{u"a", u"b", u"B2", u"C", u"_x"}));
    EXPECT_EQ(values(key), (std::vector<std::u16string>{u"zeta", u"Alpha", u"mid"}));
    // Rewriting a value keeps its place.
    set(key, u"ZETA", REG_DWORD, dword(2));
    // Rewriting "zeta" as "ZETA" keeps both its place and its original name.
    EXPECT_EQ(values(key), (std::vector<std::u16string>{u"zeta", u"Alpha", u"mid"}));
    char16_t tiny[2];
    DWORD size = 2;
    // Index 2 is "B2", which does not fit in two characters plus a terminator; index 5 is past the
    // five subkeys.
    EXPECT_EQ(RegEnumKeyExW(key, 2, tiny, &size, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    size = 2;
    EXPECT_EQ(RegEnumKeyExW(key, 5, tiny, &size, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    RegCloseKey(key);
}

TEST_F(Registry, DeletingKeysValuesAndTrees) {
    HKEY key = create(HKEY_CURRENT_USER, u"Del\\Child\\Grandchild");
    set(key, u"v", REG_DWORD, dword(1));
    // Value names match without regard to case, so "V" deletes "v".
    EXPECT_EQ(RegDeleteValueW(key, u"V"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueW(key, u"v"), ERROR_FILE_NOT_FOUND);
    // RegDeleteKeyW refuses a key that still has subkeys; RegDeleteTreeW removes the whole branch.
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Del\\Child"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, u"Del\\Child"), ERROR_SUCCESS);
    // A handle to a key inside the removed branch now fails writes with ERROR_KEY_DELETED.
    EXPECT_EQ(RegSetValueExW(key, u"v", 0, REG_DWORD, dword(1).data(), 4), ERROR_KEY_DELETED);
    RegCloseKey(key);
    HKEY del = create(HKEY_CURRENT_USER, u"Del");
    set(del, u"kept?", REG_DWORD, dword(1));
    RegCloseKey(create(del, u"Sub"));
    // A null subkey empties the key of its values and subkeys but keeps the key itself, which
    // RegDeleteKeyW then removes.
    EXPECT_EQ(RegDeleteTreeW(del, nullptr), ERROR_SUCCESS);
    EXPECT_TRUE(values(del).empty());
    EXPECT_TRUE(subkeys(del).empty());
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Del"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Del"), ERROR_FILE_NOT_FOUND);
    RegCloseKey(del);
}

TEST_F(Registry, MachineHiveAndClassesView) {
    HKEY machine = create(HKEY_LOCAL_MACHINE, u"Software\\Classes\\.bak");
    set(machine, nullptr, REG_SZ, bytesOf(u"machine"));
    RegCloseKey(machine);
    HKEY view = nullptr;
    // HKEY_CLASSES_ROOT shows the machine's Software\Classes while the user has no entry of their
    // own.
    ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u".bak", 0, KEY_READ, &view), ERROR_SUCCESS);
    EXPECT_EQ(query(view, nullptr), bytesOf(u"machine"));
    RegCloseKey(view);
    // The user's own class wins.
    HKEY user = create(HKEY_CURRENT_USER, u"Software\\Classes\\.bak");
    set(user, nullptr, REG_SZ, bytesOf(u"user"));
    RegCloseKey(user);
    ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u".BAK", 0, KEY_READ, &view), ERROR_SUCCESS);
    EXPECT_EQ(query(view, nullptr), bytesOf(u"user"));
    RegCloseKey(view);
    // Writing under HKEY_LOCAL_MACHINE created the machine hive in the system folder.
    EXPECT_TRUE(fs::exists(root_ / "system" / "registry" / "machine.hive"));

    // HKEY_USERS\<SID> is the current user's own hive.
    const std::u16string sid = platform::registry::currentUserSid().str();
    HKEY users = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_USERS, (sid + u"\\Software\\Classes\\.bak").c_str(), 0, KEY_READ, &users),
              ERROR_SUCCESS);
    EXPECT_EQ(query(users, nullptr), bytesOf(u"user"));
    RegCloseKey(users);
    // HKEY_USERS lists only the current user's SID, and any other SID is not found.
    EXPECT_EQ(subkeys(HKEY_USERS), std::vector<std::u16string>{sid});
    EXPECT_EQ(RegOpenKeyExW(HKEY_USERS, u"S-1-5-21-1-2-3-1000\\Software", 0, KEY_READ, &users), ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, MachineHiveIsNotWritableForOthers) {
    if (const std::string why = testsupport::testUserUnavailableReason(); !why.empty()) GTEST_SKIP() << why;
    RegCloseKey(create(HKEY_LOCAL_MACHINE, u"Software\\Brimvel"));
    // Group and others get only execute on these folders, which lets the other user pass through
    // to the hive without listing the folders or creating files in them.
    fs::permissions(root_, fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);
    fs::permissions(root_ / "system", fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);
    const auto result = testsupport::runAsTestUser([] {
        HKEY key = nullptr;
        const bool readable = RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Brimvel", 0, KEY_READ, &key) == 0;
        HKEY other = nullptr;
        const LONG write = RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Other", 0, nullptr, 0, KEY_WRITE,
                                           nullptr, &other, nullptr);
        // Exits with 0 only if reading works and creating a new key is refused with
        // ERROR_ACCESS_DENIED.
        _exit(readable && write == ERROR_ACCESS_DENIED ? 0 : 1);
    });
    EXPECT_EQ(result.exitCode, 0) << result.err;
}

TEST_F(Registry, DamagedHiveIsReportedAndNeverOverwritten) {
    fs::create_directories(userFolder());
    { std::ofstream(userFolder() / "user.hive", std::ios::binary) << "BRVHIVE1\x05garbage"; }
    HKEY key = nullptr;
    // Both opening and creating report ERROR_BADDB, and the file keeps its exact bytes.
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software", 0, KEY_READ, &key), ERROR_BADDB);
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software", 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_BADDB);
    EXPECT_EQ(readBytes(userFolder() / "user.hive"), std::string("BRVHIVE1\x05garbage"));
}

TEST_F(Registry, ChangesWakeSubscribersByFilter) {
    HKEY key = create(HKEY_CURRENT_USER, u"Watched");
    ChangeFlag names, values;
    ASSERT_EQ(RegNotifyChangeKeyValue(key, FALSE, REG_NOTIFY_CHANGE_NAME, names.callback()), ERROR_SUCCESS);
    ASSERT_EQ(RegNotifyChangeKeyValue(key, FALSE, REG_NOTIFY_CHANGE_LAST_SET, values.callback()), ERROR_SUCCESS);
    set(key, u"v", REG_DWORD, dword(1));
    EXPECT_TRUE(values.wait());
    // Setting a value does not wake the name filter; 100 ms is enough to show that no callback
    // came.
    EXPECT_FALSE(names.wait(std::chrono::milliseconds(100)));
    // Creating a subkey is a name change, so it wakes the names flag.
    RegCloseKey(create(key, u"Child"));
    EXPECT_TRUE(names.wait());

    // A subtree watch sees a value set below; closing the handle ends it.
    ChangeFlag deep, closed;
    ASSERT_EQ(RegNotifyChangeKeyValue(key, TRUE, REG_NOTIFY_CHANGE_LAST_SET, deep.callback()), ERROR_SUCCESS);
    // This opens the Child that already exists; the value set below it is seen by the subtree
    // watch on key.
    HKEY child = create(key, u"Child");
    set(child, u"below", REG_SZ, bytesOf(u"x"));
    EXPECT_TRUE(deep.wait());
    ASSERT_EQ(RegNotifyChangeKeyValue(child, FALSE, REG_NOTIFY_CHANGE_LAST_SET, closed.callback()), ERROR_SUCCESS);
    RegCloseKey(child);
    // Read right after the close without waiting, so the callback has already run by the time
    // RegCloseKey returns.
    EXPECT_EQ(closed.count, 1);
    RegCloseKey(key);
}

TEST_F(Registry, ADeletedKeyFiresOnceAndCannotBeWatchedAgain) {
    HKEY key = create(HKEY_CURRENT_USER, u"Doomed");
    ChangeFlag flag;
    ASSERT_EQ(RegNotifyChangeKeyValue(key, FALSE, REG_NOTIFY_CHANGE_LAST_SET, flag.callback()), ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Doomed"), ERROR_SUCCESS);
    // Deleting the watched key fires its LAST_SET watch.
    EXPECT_TRUE(flag.wait());
    ChangeFlag again;
    // A handle to a deleted key cannot be watched again.
    EXPECT_EQ(RegNotifyChangeKeyValue(key, FALSE, REG_NOTIFY_CHANGE_LAST_SET, again.callback()), ERROR_KEY_DELETED);
    RegCloseKey(key);
    // The refused registration never calls back, not even when the handle is closed.
    EXPECT_EQ(again.count, 0);
}

TEST_F(Registry, AThreadWithASmallStackReadsAHive) {
    HKEY key = create(HKEY_CURRENT_USER, u"Small");
    set(key, u"v", REG_DWORD, dword(5));
    RegCloseKey(key);
    // Static because the lambda must have no captures to convert to the thread function pointer.
    static std::atomic<DWORD> read{0};
    auto thread = AfxBeginThread(
        [](void*) -> UINT {
            HKEY k = nullptr;
            DWORD v = 0, size = sizeof v;
            if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Small", 0, KEY_READ, &k) == ERROR_SUCCESS &&
                RegQueryValueExW(k, u"v", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size) == ERROR_SUCCESS)
                read = v;
            RegCloseKey(k);
            return 0;
        },
        nullptr, THREAD_PRIORITY_NORMAL, 64 * 1024);
    ASSERT_TRUE(thread);
    // The reset waits for the thread, so read is final before the check.
    thread.reset();
    EXPECT_EQ(read, 5u);
}

TEST_F(Registry, AValueSetInAnotherProcessWakesASubscriber) {
    HKEY key = create(HKEY_CURRENT_USER, u"Shared");
    ChangeFlag flag;
    ASSERT_EQ(RegNotifyChangeKeyValue(key, FALSE, REG_NOTIFY_CHANGE_LAST_SET, flag.callback()), ERROR_SUCCESS);
    const auto result = testsupport::runInChild([] {
        HKEY k = nullptr;
        // Exit codes 2 and 3 tell a failed open from a failed set.
        if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Shared", 0, KEY_SET_VALUE, &k) != 0) _exit(2);
        const BYTE b = 7;
        _exit(RegSetValueExW(k, u"fromChild", 0, REG_BINARY, &b, 1) == 0 ? 0 : 3);
    });
    ASSERT_EQ(result.exitCode, 0);
    // The child already wrote the value, so the parent's callback fires and the value reads back
    // through the parent's own handle.
    EXPECT_TRUE(flag.wait());
    EXPECT_EQ(query(key, u"fromChild"), std::vector<BYTE>{7});
    RegCloseKey(key);
}

TEST_F(Registry, TwoProcessesUpdatingOneHiveLoseNothing) {
    RegCloseKey(create(HKEY_CURRENT_USER, u"Busy"));
    constexpr int kEach = 60;
    auto writer = [](char16_t tag) {
        return [tag] {
            for (int i = 0; i < kEach; ++i) {
                HKEY k = nullptr;
                // Names such as Busy\a0 to Busy\a59 and Busy\b0 to Busy\b59 never collide, so the
                // result must be 2 × 60 = 120 subkeys.
                const std::u16string sub = u"Busy\\" + std::u16string(1, tag) + platform::format(u"%d", i);
                if (RegCreateKeyExW(HKEY_CURRENT_USER, sub.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                                    nullptr) != 0)
                    return 2;
                const DWORD v = static_cast<DWORD>(i);
                if (RegSetValueExW(k, u"v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4) != 0) return 3;
                RegCloseKey(k);
            }
            return 0;
        };
    };
    // Both children are forked from this thread, one after the other: a fork
    // while another thread forks or allocates could leave a lock held in the
    // child. They then write at the same time.
    testsupport::BackgroundChild a(writer(u'a'));
    testsupport::BackgroundChild b(writer(u'b'));
    ASSERT_EQ(a.wait(), 0);
    ASSERT_EQ(b.wait(), 0);
    HKEY busy = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Busy", 0, KEY_READ, &busy), ERROR_SUCCESS);
    // Any update lost between the two processes would show up as fewer than 120 subkeys.
    EXPECT_EQ(subkeys(busy).size(), 2u * kEach);
    RegCloseKey(busy);
}

TEST_F(Registry, SavedSubtreesRestoreAndSaveToTheSameBytes) {
    HKEY key = create(HKEY_CURRENT_USER, u"Saved");
    set(key, u"text", REG_SZ, bytesOf(u"hello"));
    set(key, u"bin", REG_BINARY, {1, 2, 3});
    HKEY child = create(key, u"Child");
    set(child, u"n", REG_DWORD, dword(9));
    RegCloseKey(child);
    const fs::path first = root_ / "first.hiv", second = root_ / "second.hiv";
    ASSERT_EQ(RegSaveKeyW(key, first.u16string().c_str(), nullptr), ERROR_SUCCESS);
    // Saving onto a file that already exists is refused.
    EXPECT_EQ(RegSaveKeyW(key, first.u16string().c_str(), nullptr), ERROR_ALREADY_EXISTS);
    ASSERT_EQ(RegSaveKeyW(key, second.u16string().c_str(), nullptr), ERROR_SUCCESS);
    // Two saves of the same key produce identical bytes.
    EXPECT_EQ(readBytes(first), readBytes(second));

    HKEY target = create(HKEY_CURRENT_USER, u"Elsewhere\\Restored");
    set(target, u"old", REG_DWORD, dword(1));
    // REG_FORCE_RESTORE replaces the target's contents, so "old" disappears and only the saved
    // values and subkey remain.
    ASSERT_EQ(RegRestoreKeyW(target, first.u16string().c_str(), REG_FORCE_RESTORE), ERROR_SUCCESS);
    EXPECT_EQ(values(target), (std::vector<std::u16string>{u"text", u"bin"}));
    EXPECT_EQ(subkeys(target), std::vector<std::u16string>{u"Child"});
    const fs::path third = root_ / "third.hiv";
    ASSERT_EQ(RegSaveKeyW(target, third.u16string().c_str(), nullptr), ERROR_SUCCESS);
    // Saving the restored key produces the first file's bytes exactly.
    EXPECT_EQ(readBytes(third), readBytes(first));

    { std::ofstream(root_ / "bad.hiv", std::ios::binary) << "not a hive"; }
    // A file that is not a hive is refused with ERROR_BADDB, and the target keeps its Child.
    EXPECT_EQ(RegRestoreKeyW(target, (root_ / "bad.hiv").u16string().c_str(), 0), ERROR_BADDB);
    EXPECT_EQ(subkeys(target), std::vector<std::u16string>{u"Child"});
    RegCloseKey(target);
    RegCloseKey(key);
}

// The points let tests fail a write of the registry; nothing is touched then.
TEST_F(Registry, FaultPointsFailWritesBeforeTouchingAnything) {
    HKEY key = create(HKEY_CURRENT_USER, u"Faulty");
    set(key, u"kept", REG_DWORD, dword(1));
    const fs::path saved = root_ / "saved.hiv";
    // Saved before "later" is added, so a restore would really change the hive.
    ASSERT_EQ(RegSaveKeyW(key, saved.u16string().c_str(), nullptr), ERROR_SUCCESS);
    set(key, u"later", REG_DWORD, dword(2));
    const struct {
        const char* point;
        std::function<LONG()> call;
    } cases[] = {
        {"RegCreateKeyExW",
         [&] {
             HKEY made = nullptr;
             return RegCreateKeyExW(key, u"Child", 0, nullptr, REG_OPTION_BACKUP_RESTORE, KEY_ALL_ACCESS, nullptr,
                                    &made, nullptr);
         }},
        {"RegSetValueExW", [&] { return RegSetValueExW(key, u"kept", 0, REG_DWORD, dword(3).data(), 4); }},
        {"RegRestoreKeyW", [&] { return RegRestoreKeyW(key, saved.u16string().c_str(), 0); }},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.point);
        const std::string before = readBytes(userFolder() / "user.hive");
        // Armed once for this round; the test expects the fault to surface as ERROR_ACCESS_DENIED,
        // and the hive bytes must be unchanged afterwards.
        platform::faults::ScopedFault fault(test.point, platform::faults::Rule::once(HRESULT_FROM_WIN32(5)));
        EXPECT_EQ(test.call(), ERROR_ACCESS_DENIED);
        EXPECT_EQ(readBytes(userFolder() / "user.hive"), before);
        // The second call really writes, which is why each round reads its own before at 752.
        EXPECT_EQ(test.call(), ERROR_SUCCESS);  // once only
    }
    RegCloseKey(key);
}

TEST_F(Registry, RegFilesRoundTrip) {
    using namespace platform::registry;
    // The values cover quotes and backslashes in names and data, line breaks, empty data, long
    // binary data, multi-strings, expandable strings and QWORDs, all exported and imported again.
    HKEY key = create(HKEY_CURRENT_USER, u"Identities\\{1}");
    set(key, nullptr, REG_SZ, bytesOf(u"default"));
    set(key, u"Quote \"and\" back\\slash", REG_SZ, bytesOf(u"C:\\Path \"x\""));
    set(key, u"Lines", REG_SZ, bytesOf(u"two\r\nlines"));
    set(key, u"Empty", REG_SZ, {});
    set(key, u"Dword", REG_DWORD, dword(0xDEADBEEF));
    set(key, u"Binary", REG_BINARY, std::vector<BYTE>(100, 0xAB));
    set(key, u"Multi", REG_MULTI_SZ, bytesOf(std::u16string(u"a\0b\0", 4)));
    set(key, u"Expand", REG_EXPAND_SZ, bytesOf(u"%TEMP%\\x"));
    set(key, u"Qword", REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8});
    RegCloseKey(create(key, u"Sub\\Deeper"));
    RegCloseKey(key);

    const CString first = CString::fromUtf8((root_ / "first.reg").string());
    const CString second = CString::fromUtf8((root_ / "second.reg").string());
    ASSERT_EQ(exportRegFile(first, u"HKEY_CURRENT_USER\\Identities"), ERROR_SUCCESS);
    const std::string text = readBytes(root_ / "first.reg");
    ASSERT_GE(text.size(), 2u);
    // The export must begin with these two bytes.
    EXPECT_EQ(text.substr(0, 2), "\xFF\xFE");

    ASSERT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, u"Identities"), ERROR_SUCCESS);
    ASSERT_EQ(importRegFile(first), ERROR_SUCCESS);
    ASSERT_EQ(exportRegFile(second, u"HKEY_CURRENT_USER\\Identities"), ERROR_SUCCESS);
    // Deleting, importing and exporting again gives the same text byte for byte.
    EXPECT_EQ(readBytes(root_ / "second.reg"), text);
    HKEY back = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Identities\\{1}", 0, KEY_READ, &back), ERROR_SUCCESS);
    DWORD type = 0;
    EXPECT_EQ(query(back, u"Lines", &type), bytesOf(u"two\r\nlines"));
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(query(back, u"Multi", &type), bytesOf(std::u16string(u"a\0b\0", 4)));
    EXPECT_EQ(type, REG_MULTI_SZ);
    // An empty REG_SZ comes back with zero bytes, not a lone terminator.
    EXPECT_EQ(query(back, u"Empty"), std::vector<BYTE>{});
    RegCloseKey(back);
}

TEST_F(Registry, RegFileWithABadLineChangesNothing) {
    using namespace platform::registry;
    const fs::path file = root_ / "bad.reg";
    {
        std::ofstream out(file, std::ios::binary);
        out << "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Imported]\r\n"
               "\"good\"=dword:00000001\r\n\"bad\"=hex:zz\r\n";
    }
    // The bad hex line makes the whole import fail, and even the good line before it is not
    // applied.
    EXPECT_EQ(importRegFile(CString::fromUtf8(file.string())), ERROR_INVALID_DATA);
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Imported", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    {
        std::ofstream out(file, std::ios::binary);
        out << "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Imported]\r\n"
               "\"good\"=dword:00000001\r\n\"wrapped\"=hex:01,02,\\\r\n  03\r\n[-HKEY_CURRENT_USER\\Gone]\r\n";
    }
    // Also accepted: a leading byte sequence, a hex line continued with a trailing backslash
    // (01,02, plus 03 gives {1, 2, 3}), and the removal of a key that does not exist.
    EXPECT_EQ(importRegFile(CString::fromUtf8(file.string())), ERROR_SUCCESS);
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Imported", 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(query(key, u"wrapped"), (std::vector<BYTE>{1, 2, 3}));
    RegCloseKey(key);
}

TEST_F(Registry, RegFileReplacesAWholeKeyOrNothing) {
    using namespace platform::registry;
    const fs::path file = root_ / "replace.reg";
    const CString name = CString::fromUtf8(file.string());
    const auto writeReg = [&](const std::string& lines) {
        std::ofstream(file, std::ios::binary) << "Windows Registry Editor Version 5.00\r\n\r\n" << lines;
    };
    // Made where missing.
    writeReg("[HKEY_CURRENT_USER\\Identities\\{0}]\r\n\"Old\"=\"0\"\r\n");
    // The target key is created where it is missing.
    ASSERT_EQ(replaceKeyFromRegFile(name, u"HKEY_CURRENT_USER\\Identities"), ERROR_SUCCESS);
    const fs::path saved = root_ / "saved.reg";
    const CString savedName = CString::fromUtf8(saved.string());
    ASSERT_EQ(exportRegFile(savedName, u"HKEY_CURRENT_USER\\Identities"), ERROR_SUCCESS);
    const std::string before = readBytes(saved);

    // Each file is refused: a section outside the target, a sibling whose name merely starts with
    // the target's, another hive, an empty path part, and bad data.
    const char* refused[] = {
        "[HKEY_CURRENT_USER\\Identities]\r\n\"A\"=\"1\"\r\n[HKEY_CURRENT_USER\\Software\\Other]\r\n",
        "[HKEY_CURRENT_USER\\IdentitiesX]\r\n",
        "[HKEY_LOCAL_MACHINE\\Identities]\r\n",
        "[HKEY_CURRENT_USER\\Identities\\\\{1}]\r\n",
        "[HKEY_CURRENT_USER\\Identities]\r\n\"bad\"=hex:zz\r\n",
    };
    for (const char* lines : refused) {
        SCOPED_TRACE(lines);
        writeReg(lines);
        EXPECT_EQ(replaceKeyFromRegFile(name, u"HKEY_CURRENT_USER\\Identities"), ERROR_INVALID_DATA);
        ASSERT_EQ(exportRegFile(savedName, u"HKEY_CURRENT_USER\\Identities"), ERROR_SUCCESS);
        // After each refusal a fresh export matches the one taken before, so nothing changed.
        EXPECT_EQ(readBytes(saved), before);
    }
    HKEY other = nullptr;
    // The refused first file did not create its outside key either.
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Other", 0, KEY_READ, &other), ERROR_FILE_NOT_FOUND);

    // Keys named in any case; a key removed by a later line is gone; what
    // the file does not name is gone too.
    writeReg("[HKEY_CURRENT_USER\\IDENTITIES\\{1}]\r\n\"New\"=\"1\"\r\n"
             "[HKEY_CURRENT_USER\\Identities\\{1}\\Sub]\r\n\"X\"=\"2\"\r\n"
             "[-HKEY_CURRENT_USER\\Identities\\{1}\\Sub]\r\n");
    // Headers match in any case. Sub is added and then removed by a later line. {0}, which the
    // file does not name, disappears.
    ASSERT_EQ(replaceKeyFromRegFile(name, u"HKEY_CURRENT_USER\\Identities"), ERROR_SUCCESS);
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Identities\\{0}", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Identities\\{1}\\Sub", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Identities\\{1}", 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(query(key, u"New"), bytesOf(u"1"));
    RegCloseKey(key);
}

// Threads of one process writing one hive while another thread watches it.
class RegistryConcurrency : public Registry {};

TEST_F(RegistryConcurrency, ThreadsWritingOneHive) {
    HKEY key = create(HKEY_CURRENT_USER, u"Threads");
    ChangeFlag flag;
    ASSERT_EQ(RegNotifyChangeKeyValue(key, TRUE, REG_NOTIFY_CHANGE_LAST_SET, flag.callback()), ERROR_SUCCESS);
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        // Four threads each write ten values, v0 to v9, into their own subkey t0 to t3. Return
        // codes are not checked, so the counts at 892 are what show that no write was lost.
        writers.emplace_back([t] {
            for (int i = 0; i < 10; ++i) {
                HKEY k = nullptr;
                const std::u16string sub = platform::format(u"Threads\\t%d", t);
                RegCreateKeyExW(HKEY_CURRENT_USER, sub.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr);
                const DWORD v = static_cast<DWORD>(i);
                RegSetValueExW(k, platform::format(u"v%d", i).c_str(), 0, REG_DWORD,
                               reinterpret_cast<const BYTE*>(&v), 4);
                RegCloseKey(k);
            }
        });
    }
    for (auto& w : writers) w.join();
    // The subtree watch on Threads fires at least once for writes made by other threads.
    EXPECT_TRUE(flag.wait());
    for (int t = 0; t < 4; ++t) {
        HKEY k = nullptr;
        ASSERT_EQ(RegOpenKeyExW(key, platform::format(u"t%d", t).c_str(), 0, KEY_READ, &k), ERROR_SUCCESS);
        EXPECT_EQ(values(k).size(), 10u);
        RegCloseKey(k);
    }
    RegCloseKey(key);
}

}  // namespace
