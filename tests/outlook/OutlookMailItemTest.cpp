// The Outlook mail item on its own: the selection of its folders, and the
// source that reads the run's PST while Outlook may still hold locks on it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "operations/OperationTestSupport.h"
#include "outlook/MicrosoftOutlookBackupItem.h"
#include "platform/files/FileApi.h"
#include "shared/EasyException.h"
#include "support/ManualClock.h"
#include "support/ScriptedMessageBoxService.h"
#include "support/TestEnvironment.h"
#include "support/TestIconProvider.h"
#include "xml/LangDictionary.h"

namespace {

using Outlook::MailFolderEntry;
using Outlook::MicrosoftOutlookBackupItem;
using PSTFileSource = MicrosoftOutlookBackupItem::PSTFileSource;
namespace fs = std::filesystem;

// A plain copy of a folder entry's fields, so that whole folder lists can be compared with
// EXPECT_EQ and printed on failure; the defaulted == compares name, time, count and selection.
struct EntryView {
    std::u16string name;
    double time;
    int32_t oldCount;
    bool selected;
    bool operator==(const EntryView&) const = default;
};

// Keeps the item's folder order, so an expected list must list the folders in the order the item
// holds them.
std::vector<EntryView> entries(const MicrosoftOutlookBackupItem& item) {
    std::vector<EntryView> out;
    for (const MailFolderEntry& e : item.folders)
        out.push_back({std::u16string(e.name.GetString(), e.name.GetLength()), e.time, e.old_count, e.selected});
    return out;
}

// Each case starts from stored folders, applies a selection path and checks both the folders and
// the item path rebuilt from them: a name after "|" selects its folder, a stored folder left
// unnamed stays but is unselected, and an unknown name is appended with time 0.0 and count -1.
TEST(OutlookMailItemSelection, SelectsTheNamedFoldersAndAddsNewOnes) {
    struct Case {
        const char* name;
        std::vector<MailFolderEntry> stored;
        const char16_t* path;
        std::vector<EntryView> expected;
        const char16_t* itemPath;
    };
    // In the last case "inbox" does not match "Inbox", so it is appended as a second folder and
    // both names appear in the item path.
    const Case cases[] = {
        {"two new folders",
         {},
         u"///O/|Inbox|Sent Items",
         {{u"Inbox", 0.0, -1, true}, {u"Sent Items", 0.0, -1, true}},
         u"///O/|Inbox|Sent Items"},
        {"the bare path selects nothing",
         {{u"Inbox", 2.0, 4, true}},
         u"///O/",
         {{u"Inbox", 2.0, 4, false}},
         u"///O/|Inbox"},
        {"one of two stored folders",
         {{u"Inbox", 2.0, 4, false}, {u"Drafts", 3.0, 1, false}},
         u"///O/|Inbox",
         {{u"Inbox", 2.0, 4, true}, {u"Drafts", 3.0, 1, false}},
         u"///O/|Inbox|Drafts"},
        {"names compare exactly",
         {{u"Inbox", 2.0, 4, false}},
         u"///O/|inbox",
         {{u"Inbox", 2.0, 4, false}, {u"inbox", 0.0, -1, true}},
         u"///O/|Inbox|inbox"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh item for each case, so no selection carries over from the case before.
        MicrosoftOutlookBackupItem item(nullptr);
        item.folders.assign(c.stored.begin(), c.stored.end());
        item.setSelection(c.path);
        EXPECT_EQ(entries(item), c.expected);
        // The item path lists every known folder, selected or not, in stored order.
        EXPECT_EQ(item.makeItemPath(), c.itemPath);
        EXPECT_EQ(item.fullItemPath(), c.itemPath);
    }
}

TEST(OutlookMailItemSelection, AnItemMadeForAPathKeepsOnlyThePrefix) {
    // Only the "///O/" prefix becomes the item's path; the folder part does not.
    MicrosoftOutlookBackupItem item(u"///O/|Inbox", nullptr);
    EXPECT_EQ(item.path, u"///O/");
    EXPECT_TRUE(item.update({})) << "changed on every scan";
    EXPECT_EQ(item.getIcon(), nullptr) << "no icon without a provider";

    testsupport::TestIconProvider icons;
    // The provider is installed only around this one call and removed at once, so the rest of the
    // test run sees no provider.
    platform::setIconProvider(&icons);
    const HICON icon = item.getIcon();
    platform::setIconProvider(nullptr);
    platform::IconImage image;
    ASSERT_TRUE(platform::iconImage(icon, image));
    EXPECT_EQ(image.argb.front(), 0xFF000000u | 4107u) << "the program's Outlook icon";
    // The icon handle belongs to the caller once getIcon returns it.
    DestroyIcon(icon);
}

class PstSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        bytes.resize(10000);
        // The byte is truncated to char, so the pattern repeats every 256 bytes; a read from a
        // wrong offset shows only if the error is not a multiple of 256.
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + 3);
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before any test opens it.
        std::ofstream(file.toUtf8(), std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    void TearDown() override {
        // Tests that close the holder themselves reset it to INVALID_HANDLE_VALUE, so it is never
        // closed twice.
        if (holder != INVALID_HANDLE_VALUE) CloseHandle(holder);
    }

    // Another open of the file, as Outlook keeps one.
    void hold(DWORD shareMode) {
        // The share mode decides what later opens may do; 0 lets no other open succeed while this
        // handle lives.
        holder = CreateFileW(file, GENERIC_READ | GENERIC_WRITE, shareMode, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    }
    std::string readAll(PSTFileSource& source, uint64_t offset, uint64_t length) {
        // A failed read leaves the zeros in place, so the comparison that follows fails as well.
        std::string out(length, '\0');
        EXPECT_TRUE(source.read(reinterpret_cast<BYTE*>(out.data()), length, offset));
        return out;
    }

    testsupport::TempTree tree;
    const CString file = tree.at("run.pst");
    std::string bytes;
    HANDLE holder = INVALID_HANDLE_VALUE;
};

TEST_F(PstSourceTest, AFreeFileIsReadDirectlyAndDeletedWithItsSource) {
    {
        // Scoped so that the source is destroyed before the file is checked, as the source deletes
        // its file.
        PSTFileSource source(file);
        EXPECT_TRUE(source.probe());
        EXPECT_FALSE(source.isMapped());
        EXPECT_EQ(source.getSize(), bytes.size());
        // The last 1000 bytes, a read that ends exactly at the end of the file.
        EXPECT_EQ(readAll(source, 9000, 1000), bytes.substr(9000));
        EXPECT_EQ(source.getName(), CLangDictionary::Translate(u"MsgOutlookMailFolders"));
    }
    EXPECT_FALSE(fs::exists(file.toUtf8()));
}

TEST_F(PstSourceTest, ALockedFileIsReadThroughTheViewAndNothingPastItsEnd) {
    // Sharing is allowed, but the lock on the first 512 bytes blocks direct reads there, so the
    // source falls back to a mapped view.
    hold(FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_TRUE(LockFile(holder, 0, 0, 512, 0));
    PSTFileSource source(file);
    EXPECT_TRUE(source.probe());
    EXPECT_TRUE(source.isMapped());
    // 600 bytes run across the end of the 512-byte lock.
    EXPECT_EQ(readAll(source, 0, 600), bytes.substr(0, 600));
    // 70000 % 10000 is 0, so this reads the first 3000 bytes again through the view.
    EXPECT_EQ(readAll(source, 70000 % bytes.size(), 3000), bytes.substr(70000 % bytes.size(), 3000));
    BYTE buffer[16] = {};
    // Reads past the end fail: 16 bytes at size - 8 overrun by 8, one byte at size starts at the
    // end, and at ~0ULL - 4 the offset plus 16 wraps past 2^64.
    EXPECT_FALSE(source.read(buffer, 16, bytes.size() - 8));
    EXPECT_FALSE(source.read(buffer, 1, bytes.size()));
    EXPECT_FALSE(source.read(buffer, 16, ~0ULL - 4));
    // Closing drops the view; the file itself is only read, never written.
    source.close();
    EXPECT_FALSE(source.isMapped());
    std::ifstream in(file.toUtf8(), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes) << "the file is untouched";
}

TEST_F(PstSourceTest, AnEmptyFileIsReadable) {
    // Truncated to zero bytes; the probe still succeeds, so an empty file is not taken as
    // unreadable.
    std::ofstream(file.toUtf8(), std::ios::trunc);
    PSTFileSource source(file);
    EXPECT_TRUE(source.probe());
}

// A holder that lets nobody read: the source waits 1 + 30 probes, asks a
// user to close Outlook, 30 more, and gives up.
TEST_F(PstSourceTest, AFileNobodyMayReadEndsTheWaitWithTheOutlookError) {
    testsupport::ManualClock clock;
    testsupport::ScriptedMessageBoxService boxes;
    optest::ScopedBoxService installed(boxes);
    // The user's box appears only when the operation has a sink, which only the interactive pass
    // sets.
    for (const bool interactive : {false, true}) {
        SCOPED_TRACE(interactive);
        hold(0);
        optest::RecordingSink sink;
        optest::TestOperation operation;
        if (interactive) operation.sink = &sink;
        // Held in a unique_ptr passed to the wait, which resets it when it gives up.
        auto source = std::make_unique<PSTFileSource>(file);
        // The clock is not reset between passes, so each pass measures from its own start.
        const uint64_t start = clock.ticks();
        CString error;
        try {
            MicrosoftOutlookBackupItem::waitUntilReadable(source, &operation);
        } catch (const CEasyException& e) {
            error = e.GetText(true);
        }
        EXPECT_EQ(error, CLangDictionary::Translate(u"ErrFailedGetOutlookData"));
        EXPECT_FALSE(source) << "the source is gone";
        EXPECT_EQ(clock.ticks() - start, 6000u);
        const auto shown = boxes.shown();
        ASSERT_EQ(shown.size(), interactive ? 1u : 0u);
        if (interactive) {
            EXPECT_EQ(shown.back().key, u"MsgCloseOutlookR");
        }
        // The holder is released and the file written again, so the second pass starts as the
        // first did; resetting the handle keeps TearDown from closing it again.
        CloseHandle(holder);
        holder = INVALID_HANDLE_VALUE;
        SetUp();
    }
}

TEST_F(PstSourceTest, AFileLetGoDuringTheWaitIsTaken) {
    hold(0);
    testsupport::ManualClock clock;
    // The holder is closed when the manual clock reaches 1500, in the middle of the wait.
    clock.schedule(1500, [this] {
        CloseHandle(holder);
        holder = INVALID_HANDLE_VALUE;
    });
    auto source = std::make_unique<PSTFileSource>(file);
    MicrosoftOutlookBackupItem::waitUntilReadable(source, nullptr);
    ASSERT_TRUE(source);
    // With the holder gone nothing is locked, so the file is read directly and not through a view.
    EXPECT_FALSE(source->isMapped());
    // The wait ends at the first probe after the release and does not run to its limit.
    EXPECT_EQ(clock.ticks(), 1500u);
}

}  // namespace
