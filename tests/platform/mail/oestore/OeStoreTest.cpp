/*
 * Tests a store that keeps a folder tree and message files on disk under an absolute root
 * directory. Most tests build a store in a temporary tree, let it close, then reopen the root to
 * check what persisted and what is refused. Small helpers read or overwrite whole files, snapshot
 * a tree's modes and contents to show that an operation changed nothing, and turn a thrown
 * StoreError into its kind. Other tests spoil stored tables, hold the store's lock from a child
 * process, kill a child at each commit step, run two writers at once, and replay fuzz seeds.
 */
#include "platform/mail/oestore/Store.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>

#include "platform/fuzz/OeStoreFuzz.h"
#include "support/ChildProcess.h"
#include "support/ManualClock.h"
#include "support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;
using platform::oestore::CommitStep;
using platform::oestore::FolderRow;
using platform::oestore::kRootFolderId;
using platform::oestore::MessageRow;
using platform::oestore::Store;
using platform::oestore::StoreError;
using platform::oestore::StoreOptions;
using Kind = StoreError::Kind;

// Reads the whole file in binary mode, so NUL, CR and high bytes come back exactly as stored.
std::string contentOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Truncates before writing, so an empty string leaves a zero-length file, as the empty folder
// table case needs.
void overwrite(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// Every file and folder below a root with its mode and content, to show that
// something changed nothing.
std::map<std::string, std::string> snapshot(const fs::path& root) {
    // Keys are paths relative to the root. Values are the permission bits in decimal, then "/" for
    // a directory or ":" otherwise, then the content of a regular file. A 0600 file holding "m"
    // gives "384:m".
    std::map<std::string, std::string> state;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        struct stat st {};
        // lstat reports a symbolic link's own mode instead of its target's.
        lstat(entry.path().c_str(), &st);
        // Masking with 07777 drops the file-type bits and keeps the permission, setuid, setgid and
        // sticky bits.
        const std::string mode = std::to_string(st.st_mode & 07777) + (entry.is_directory() ? "/" : ":");
        state[fs::relative(entry.path(), root).string()] = mode + (entry.is_regular_file() ? contentOf(entry) : "");
    }
    return state;
}

// Only a StoreError is caught; any other exception leaves the test. If nothing throws, a non-fatal
// failure is recorded and Kind::Io is returned, so even a case that expects Io still fails.
Kind failureOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const StoreError& error) {
        return error.kind();
    }
    ADD_FAILURE() << "no StoreError";
    return Kind::Io;
}

std::vector<std::string> namesOf(const std::vector<FolderRow>& rows) {
    std::vector<std::string> names;
    for (const FolderRow& row : rows) names.push_back(row.name);
    return names;
}

std::vector<uint32_t> idsOf(const std::vector<MessageRow>& rows) {
    std::vector<uint32_t> ids;
    for (const MessageRow& row : rows) ids.push_back(row.id);
    return ids;
}

TEST(OeStore, ListingSurvivesReopenAndIdsAreNeverReused) {
    testsupport::TempTree tree;
    const std::string root = (tree / "store").string();
    uint32_t inbox = 0, lists = 0, sent = 0;
    {
        Store store(root);
        inbox = store.createFolder(kRootFolderId, "Inbox");
        sent = store.createFolder(kRootFolderId, "Sent Items");
        lists = store.createFolder(inbox, "Lists");
        store.addMessage(inbox, "one", 0);
        store.addMessage(inbox, "two", platform::oestore::kUnreadFlag);
        store.addMessage(lists, "three", 0);
    }
    Store store(root);
    EXPECT_EQ(namesOf(store.subfolders(kRootFolderId)), (std::vector<std::string>{"Inbox", "Sent Items"}));
    EXPECT_EQ(namesOf(store.subfolders(inbox)), std::vector<std::string>{"Lists"});
    EXPECT_TRUE(store.subfolders(sent).empty());
    EXPECT_EQ(store.folder(lists).parent, inbox);
    // Rows compare as {id, flags, size}, so "one" is {1, 0, 3}: id 1, no flags, 3 bytes.
    EXPECT_EQ(store.messages(inbox), (std::vector<MessageRow>{{1, 0, 3}, {2, platform::oestore::kUnreadFlag, 3}}));
    EXPECT_EQ(store.readMessage(lists, 1), "three");

    store.deleteMessage(inbox, 2);
    // Deleting Inbox also removes the nested Lists folder and its directory, which the next two
    // checks confirm.
    store.deleteFolder(inbox);
    EXPECT_EQ(failureOf([&] { store.subfolders(lists); }), Kind::NotFound);
    EXPECT_FALSE(fs::exists(fs::path(root) / std::to_string(lists)));
    // Folder ids 1 to 3 are already used, so the recreated Inbox must get a higher id.
    const uint32_t again = store.createFolder(kRootFolderId, "Inbox");
    EXPECT_GT(again, lists);
    store.addMessage(sent, "x", 0);
    const uint32_t first = store.messages(sent).front().id;
    store.deleteMessage(sent, first);
    // The message id counter must persist across a reopen, so the deleted id is not handed out
    // again.
    Store reopened(root);
    EXPECT_GT(reopened.addMessage(sent, "y", 0), first);
    // Listing follows creation order, so the recreated Inbox now comes after Sent Items.
    EXPECT_EQ(namesOf(reopened.subfolders(kRootFolderId)), (std::vector<std::string>{"Sent Items", "Inbox"}));
}

TEST(OeStore, MessagesKeepTheirBytesAndFlags) {
    testsupport::TempTree tree;
    // 3 << 20 is 3 MiB. The fill mixes the index with i >> 12, so nearby blocks do not repeat the
    // same bytes.
    std::string large(3 << 20, '\0');
    for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 131 + (i >> 12));
    // Covers an empty message, a large message whose flags set the top bit, and a header with an
    // embedded NUL and mixed CR/LF endings. That string is built with an explicit length so its
    // NUL bytes are kept.
    const struct {
        std::string bytes;
        uint32_t flags;
    } cases[] = {
        {"", 0},
        {large, 0x80000001},
        {std::string("Subject: a\0b\r\rc\r\nd\n\r", 21), 0xFFFFFFFF},
    };
    {
        Store store((tree / "s").string());
        const uint32_t folder = store.createFolder(kRootFolderId, "Inbox");
        for (const auto& c : cases) store.addMessage(folder, c.bytes, c.flags);
    }
    Store store((tree / "s").string());
    const uint32_t folder = store.subfolders(kRootFolderId).front().id;
    const std::vector<MessageRow> rows = store.messages(folder);
    ASSERT_EQ(rows.size(), std::size(cases));
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].flags, cases[i].flags);
        EXPECT_EQ(rows[i].size, cases[i].bytes.size());
        // Comparing with == inside EXPECT_TRUE keeps a failure from printing the 3 MiB value.
        EXPECT_TRUE(store.readMessage(folder, rows[i].id) == cases[i].bytes);
    }
    store.setFlags(folder, rows[0].id, platform::oestore::kUnreadFlag);
    // A fresh Store on the same root shows that setFlags was written to disk.
    EXPECT_EQ(Store((tree / "s").string()).messages(folder)[0].flags, platform::oestore::kUnreadFlag);
}

TEST(OeStore, NamesAndCallsThatAreRefused) {
    testsupport::TempTree tree;
    Store store((tree / "s").string());
    const uint32_t inbox = store.createFolder(kRootFolderId, "Inbox");
    // 255 bytes is accepted. One byte more, in the cases below, is InvalidArgument.
    const std::string longest(255, 'n');
    EXPECT_NE(store.createFolder(kRootFolderId, longest), 0u);
    // Non-ASCII UTF-8 bytes are accepted. Only the control bytes in the cases below are refused.
    EXPECT_NE(store.createFolder(kRootFolderId, "Gel\xc3\xb6scht"), 0u);
    const struct {
        std::function<void()> call;
        Kind kind;
    } cases[] = {
        {[&] { store.createFolder(kRootFolderId, ""); }, Kind::InvalidArgument},
        {[&] { store.createFolder(kRootFolderId, longest + "n"); }, Kind::InvalidArgument},
        {[&] { store.createFolder(kRootFolderId, "a\nb"); }, Kind::InvalidArgument},
        {[&] { store.createFolder(kRootFolderId, "a\x1f"); }, Kind::InvalidArgument},
        {[&] { store.createFolder(kRootFolderId, "INBOX"); }, Kind::NameTaken},
        {[&] { store.createFolder(99, "x"); }, Kind::NotFound},
        {[&] { store.deleteFolder(kRootFolderId); }, Kind::InvalidArgument},
        {[&] { store.deleteFolder(99); }, Kind::NotFound},
        {[&] { store.messages(99); }, Kind::NotFound},
        {[&] { store.readMessage(inbox, 1); }, Kind::NotFound},
        {[&] { store.setFlags(inbox, 1, 0); }, Kind::NotFound},
        {[&] { store.deleteMessage(inbox, 1); }, Kind::NotFound},
        {[&] { store.commitMessage(inbox, 7, "x", 0); }, Kind::InvalidArgument},
        {[&] { Store("relative/store"); }, Kind::InvalidArgument},
        {[&] { Store((tree / "missing/store").string()); }, Kind::Io},
    };
    // The cases cover empty, overlong and control-character names, a case-insensitive clash with
    // "Inbox", unknown ids, deleting the root, committing an id that was never reserved, a
    // relative root, and a root whose parent is missing.
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(failureOf(cases[i].call), cases[i].kind);
    }
    // A committed id cannot be committed again, not even after its deletion.
    const uint32_t id = store.reserveMessageId(inbox);
    store.commitMessage(inbox, id, "m", 0);
    store.deleteMessage(inbox, id);
    EXPECT_EQ(failureOf([&] { store.commitMessage(inbox, id, "m", 0); }), Kind::InvalidArgument);
    // The failed open of missing/store must not have created any directory.
    EXPECT_FALSE(fs::exists(tree / "missing"));

    // The simulator's raw mode makes case twins, which list and reopen.
    Store raw((tree / "s").string(), StoreOptions{1000, true});
    raw.createFolder(kRootFolderId, "INBOX");
    // A store opened with default options still lists the twin in creation order, so the twin is
    // not treated as damage on reopen.
    EXPECT_EQ(namesOf(Store((tree / "s").string()).subfolders(kRootFolderId)),
              (std::vector<std::string>{"Inbox", longest, "Gel\xc3\xb6scht", "INBOX"}));
}

TEST(OeStore, NewStoreIsPrivateAndStaysInsideItsRoot) {
    testsupport::TempTree tree;
    const fs::path root = tree / "store";
    {
        Store store(root.string());
        const uint32_t folder = store.createFolder(kRootFolderId, "Inbox");
        store.addMessage(folder, "m", 0);
    }
    // Exactly one entry in the temporary root proves nothing was written beside the store
    // directory.
    EXPECT_EQ(std::distance(fs::directory_iterator(tree.root()), fs::directory_iterator()), 1);
    const auto state = snapshot(root);
    // The layout is a lock file, a folder table, and one directory per folder id holding <message
    // id>.eml.
    ASSERT_TRUE(state.count("store.lock") && state.count("folders.tbl") && state.count("1/1.eml"));
    struct stat st {};
    ASSERT_EQ(stat(root.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    for (const auto& [path, entry] : state) {
        SCOPED_TRACE(path);
        // to_string(0700) is "448" and to_string(0600) is "384", matching the decimal mode prefix
        // that snapshot writes.
        EXPECT_TRUE(entry.starts_with(std::to_string(0700) + "/") || entry.starts_with(std::to_string(0600) + ":"));
    }
}

TEST(OeStore, SameOperationsGiveIdenticalTables) {
    testsupport::TempTree tree;
    // Both roots get the same calls, so equal snapshots show that encoding depends only on the
    // operations performed. Any timestamp or random byte in a table would make the two snapshots
    // differ.
    const auto build = [](const std::string& root) {
        Store store(root);
        const uint32_t a = store.createFolder(kRootFolderId, "A");
        const uint32_t b = store.createFolder(a, "B");
        store.createFolder(kRootFolderId, "C");
        store.addMessage(a, "first", 3);
        const uint32_t gone = store.addMessage(b, "second", 0);
        store.addMessage(b, "third", 2);
        store.deleteMessage(b, gone);
        // Message 1 of folder a is "first". Its flags change from 3 to 9.
        store.setFlags(a, 1, 9);
    };
    build((tree / "one").string());
    build((tree / "two").string());
    EXPECT_EQ(snapshot(tree / "one"), snapshot(tree / "two"));
}

// Each case spoils one table of a good store; opening it must fail with the
// damage error and leave every file as it was.
TEST(OeStore, DamagedStoresAreRefusedUntouched) {
    // Builds an encoded folder table from (id, parent, name) tuples, so a case can state bad rows
    // directly.
    const auto folderTable = [](uint32_t next, const std::vector<std::tuple<uint32_t, uint32_t, std::string>>& rows) {
        platform::oestore::FolderTable table;
        table.nextId = next;
        for (const auto& [id, parent, name] : rows) table.rows.push_back({id, parent, name});
        return platform::oestore::encodeFolderTable(table);
    };
    // Matches the store built in the loop below: Inbox is 1 under the root (0), Lists is 2 under
    // Inbox, and the next id is 3.
    const std::string goodFolders = folderTable(3, {{1, 0, "Inbox"}, {2, 1, "Lists"}});
    const auto messageTable = [](uint32_t next, const std::vector<MessageRow>& rows) {
        return platform::oestore::encodeMessageTable({next, rows});
    };
    // One row, {id 1, flags 0, size 1}, for the single "m" message. The next id is 2.
    const std::string goodMessages = messageTable(2, {{1, 0, 1}});
    std::string badCount = goodMessages;
    // Overwrites the four bytes at offset 12 with all ones, which the case name treats as the row
    // count.
    badCount.replace(12, 4, "\xff\xff\xff\xff");
    std::string badVersion = goodFolders;
    // Byte 4 is the field the "unknown version" case spoils.
    badVersion[4] = 2;
    const struct {
        const char* name;
        const char* file;
        std::string bytes;
    } cases[] = {
        {"truncated folder table", "folders.tbl", goodFolders.substr(0, goodFolders.size() - 1)},
        {"empty folder table", "folders.tbl", ""},
        {"unknown version", "folders.tbl", badVersion},
        {"id beyond the next id", "folders.tbl", folderTable(2, {{1, 0, "Inbox"}, {2, 1, "Lists"}})},
        {"duplicate id", "folders.tbl", folderTable(3, {{1, 0, "Inbox"}, {1, 0, "Lists"}})},
        {"missing parent", "folders.tbl", folderTable(4, {{1, 0, "Inbox"}, {2, 3, "Lists"}})},
        {"parent cycle", "folders.tbl", folderTable(3, {{1, 2, "Inbox"}, {2, 1, "Lists"}})},
        {"control byte in a name", "folders.tbl", folderTable(3, {{1, 0, "In\x0d" "box"}, {2, 1, "Lists"}})},
        {"trailing bytes", "folders.tbl", goodFolders + "x"},
        {"truncated message table", "1/messages.tbl", goodMessages.substr(0, goodMessages.size() - 4)},
        {"message id beyond the next id", "1/messages.tbl", messageTable(2, {{1, 0, 1}, {2, 0, 1}})},
        {"duplicate message id", "1/messages.tbl", messageTable(3, {{1, 0, 1}, {1, 0, 1}})},
        {"row count beyond the file", "1/messages.tbl", badCount},
    };
    // Each case gets a fresh tree and a freshly built good store, so only the one overwritten
    // table is bad.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempTree tree;
        const fs::path root = tree / "s";
        {
            Store store(root.string());
            const uint32_t inbox = store.createFolder(kRootFolderId, "Inbox");
            store.createFolder(inbox, "Lists");
            store.addMessage(inbox, "m", 0);
        }
        overwrite(root / c.file, c.bytes);
        // The stale temporary file lets the snapshot show that a refused open also skips its
        // cleanup of leftovers.
        tree.write("s/1/.tmp-left", "a stale temporary file is not swept from a damaged store");
        const auto before = snapshot(root);
        try {
            Store store(root.string());
            ADD_FAILURE() << "opened";
        } catch (const StoreError& error) {
            EXPECT_EQ(error.kind(), Kind::Damaged);
            EXPECT_STREQ(error.what(), "store damaged");
        }
        // Both the spoiled table and the planted temp file must be exactly as before.
        EXPECT_EQ(snapshot(root), before);
    }
}

TEST(OeStore, MissingMessageFileIsDamage) {
    testsupport::TempTree tree;
    const fs::path root = tree / "s";
    {
        Store store(root.string());
        store.addMessage(kRootFolderId, "m", 0);
    }
    // Messages of the root folder live under directory "0". A table row whose .eml file is gone
    // makes the open throw Damaged.
    fs::remove(root / "0/1.eml");
    EXPECT_EQ(failureOf([&] { Store store(root.string()); }), Kind::Damaged);
}

TEST(OeStore, HeldLockMakesChangesBusyAfterTheBoundedWait) {
    testsupport::TempTree tree;
    const fs::path root = tree / "s";
    Store(root.string()).addMessage(kRootFolderId, "old", 0);
    testsupport::ProcessSignal locked, release;
    // The child returns 1 if it cannot open or lock the file, and 2 if release is not posted
    // within 30 s, so a nonzero exit points to the failing step.
    testsupport::BackgroundChild holder([&] {
        const int fd = open((root / "store.lock").c_str(), O_RDWR);
        if (fd < 0 || flock(fd, LOCK_EX) != 0) return 1;
        locked.post();
        return release.wait(30000) ? 0 : 2;
    });
    ASSERT_TRUE(locked.wait(30000));
    testsupport::ManualClock clock;
    // Readers need no lock, and opening does not wait for one.
    Store store(root.string(), StoreOptions{5000, false});
    EXPECT_EQ(store.readMessage(kRootFolderId, 1), "old");
    const uint64_t start = clock.ticks();
    // With the lock held elsewhere, addMessage must wait at least the 5000 ticks set in
    // StoreOptions and fail as Busy before 5100.
    EXPECT_EQ(failureOf([&] { store.addMessage(kRootFolderId, "new", 0); }), Kind::Busy);
    EXPECT_GE(clock.ticks() - start, 5000u);
    EXPECT_LT(clock.ticks() - start, 5100u);
    // Folder creation also needs the lock and fails the same way.
    EXPECT_EQ(failureOf([&] { store.createFolder(kRootFolderId, "x"); }), Kind::Busy);
    release.post();
    EXPECT_EQ(holder.wait(), 0);
    // Once the child exits and its lock is gone, the same Store object can write again.
    store.addMessage(kRootFolderId, "new", 0);
    EXPECT_EQ(store.messages(kRootFolderId).size(), 2u);
}

// A child is killed at each step of a commit; the next open shows the state
// before or after it, never a part, and sweeps what the child left.
TEST(OeStoreCrash, KilledCommitLeavesOldOrNewState) {
    // Only a kill after the table rename leaves the new message. A kill after the file is in
    // place, or after the temp table is written, must leave the old state.
    const struct {
        CommitStep step;
        bool committed;
    } cases[] = {
        {CommitStep::MessageFileInPlace, false},
        {CommitStep::TableTempWritten, false},
        {CommitStep::TableRenamed, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.step));
        testsupport::TempTree tree;
        const fs::path root = tree / "s";
        // The old message takes id 1, so the child's reserved id is 2.
        Store(root.string()).addMessage(kRootFolderId, "old", 1);
        const testsupport::ChildResult child = testsupport::runInChild([&] {
            Store store(root.string());
            const uint32_t id = store.reserveMessageId(kRootFolderId);
            // SIGKILL at the chosen step ends the child at once, with no destructors or cleanup,
            // like a crash.
            platform::oestore::setCommitObserver([&](CommitStep step) {
                if (step == c.step) raise(SIGKILL);
            });
            // A 100000-byte body takes more than one small write to store.
            store.commitMessage(kRootFolderId, id, std::string(100000, 'n'), 2);
        });
        ASSERT_EQ(child.signal, SIGKILL);
        Store store(root.string());
        const std::vector<MessageRow> rows = store.messages(kRootFolderId);
        ASSERT_EQ(rows.size(), c.committed ? 2u : 1u);
        EXPECT_EQ(store.readMessage(kRootFolderId, 1), "old");
        if (c.committed) {
            EXPECT_EQ(store.readMessage(kRootFolderId, rows[1].id), std::string(100000, 'n'));
        }
        std::set<std::string> files;
        // Folder 0 may hold only its table, the old message and, if committed, the new one. Any
        // partial .eml or temporary table must have been removed by the open.
        for (const auto& entry : fs::directory_iterator(root / "0")) files.insert(entry.path().filename().string());
        std::set<std::string> expected{"messages.tbl", "1.eml"};
        if (c.committed) expected.insert(std::to_string(rows[1].id) + ".eml");
        EXPECT_EQ(files, expected);
        // The reserved id stays used.
        EXPECT_EQ(store.addMessage(kRootFolderId, "next", 0), 3u);
    }
}

TEST(OeStoreCrash, InterruptedFolderChangesAreSwept) {
    testsupport::TempTree tree;
    const fs::path root = tree / "s";
    Store(root.string()).createFolder(kRootFolderId, "Inbox");
    // Directory 7 has no row in the folder table, so opening removes it.
    tree.write("s/7/messages.tbl", "a folder that never reached the table");
    tree.write("s/.tmp-abc", "stale");
    tree.write("s/notes.txt", "not the store's");
    Store store(root.string());
    EXPECT_FALSE(fs::exists(root / "7"));
    EXPECT_FALSE(fs::exists(root / ".tmp-abc"));
    // Files not made by the store are left in place.
    EXPECT_TRUE(fs::exists(root / "notes.txt"));
    // The removed directory 7 does not move the folder id counter: after Inbox (1), the next id is
    // 2.
    EXPECT_EQ(store.createFolder(kRootFolderId, "Sent"), 2u);
}

TEST(OeStoreProcesses, TwoWritersGetDistinctIds) {
    testsupport::TempTree tree;
    const fs::path root = tree / "s";
    const uint32_t folder = Store(root.string()).createFolder(kRootFolderId, "Inbox");
    const auto writer = [&](char tag) {
        return [&root, folder, tag] {
            try {
                Store store(root.string());
                // Each message is the writer's tag plus the index, and its flags are the same
                // index, so flags can be checked against bytes later.
                for (int i = 0; i < 200; ++i) store.addMessage(folder, tag + std::to_string(i), i);
                return 0;
            } catch (const std::exception&) {
                return 1;
            }
        };
    };
    // Both children write at once and must contend for the store lock between messages.
    testsupport::BackgroundChild a(writer('a')), b(writer('b'));
    EXPECT_EQ(a.wait(), 0);
    EXPECT_EQ(b.wait(), 0);
    Store store(root.string());
    const std::vector<MessageRow> rows = store.messages(folder);
    ASSERT_EQ(rows.size(), 400u);
    std::set<std::string> contents;
    for (const MessageRow& row : rows) {
        const std::string bytes = store.readMessage(folder, row.id);
        // Skipping the one-byte tag leaves the index that was stored as the flags.
        EXPECT_EQ(row.flags, static_cast<uint32_t>(std::stoi(bytes.substr(1))));
        contents.insert(bytes);
    }
    // 400 distinct bodies show that no message from either writer overwrote another.
    EXPECT_EQ(contents.size(), 400u);
    const std::vector<uint32_t> ids = idsOf(rows);
    EXPECT_EQ(std::set<uint32_t>(ids.begin(), ids.end()).size(), 400u);
    // With 400 distinct ids and the last row at 400, the two writers used no id beyond 400.
    EXPECT_EQ(rows.back().id, 400u);
}

TEST(OeStoreFuzzCorpus, SeedsRunClean) {
    int inputs = 0;
    // Each file in the seed directory is fed to the fuzz entry point. Passing means none of them
    // crashes or aborts the test.
    for (const auto& entry : fs::directory_iterator(BRIMVEL_OE_STORE_CORPUS)) {
        const std::string bytes = contentOf(entry.path());
        fuzzOeStore(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        ++inputs;
    }
    // Requiring at least 5 inputs makes an empty or wrong corpus path fail instead of passing
    // without running anything.
    EXPECT_GE(inputs, 5);
}

}  // namespace
