/*
 * Tests the PST file helpers on a simulated Outlook. It covers which store format and display name
 * a template gets for each installed Outlook version, that a failed template write keeps the
 * earlier file, how temporary PST names are made, and when a file counts as readable. Each test
 * works in the fixture's simulated tree, and the template test builds a fresh simulator for each
 * case so one case's install does not carry over to the next.
 */
#include "outlook/OutlookPstFiles.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/errors/Faults.h"
#include "platform/mail/pst/PstStore.h"
#include "shared/EasyException.h"
#include "support/ChildProcess.h"
#include "support/OutlookSim.h"

namespace {

namespace fs = std::filesystem;
using platform::pst::StoreFormat;
using testsupport::OutlookSimTest;

std::string contents(const fs::path& file) {
    // Reads the whole file as raw bytes for a byte-exact comparison.
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class OutlookPstFiles : public OutlookSimTest {};

TEST_F(OutlookPstFiles, TemplateFollowsTheInstalledOutlook) {
    struct Case {
        int installed;  // 0: none
        StoreFormat format;
        const char16_t* name;
    };
    // No Outlook and versions 8 and 10 give an Ansi store named Brimvel; versions 11 and 12 give a
    // Unicode store named Personal Folders.
    for (const Case c : {Case{0, StoreFormat::Ansi, u"Brimvel"}, Case{8, StoreFormat::Ansi, u"Brimvel"},
                         Case{10, StoreFormat::Ansi, u"Brimvel"}, Case{11, StoreFormat::Unicode, u"Personal Folders"},
                         Case{12, StoreFormat::Unicode, u"Personal Folders"}}) {
        SCOPED_TRACE(c.installed);
        testsupport::OutlookSim sim;
        if (c.installed) sim.installOutlook(c.installed);
        // A file with other content already in place shows that the template replaces what was
        // there.
        sim.tree().write("backup.pst", "an older store");
        WritePstTemplate(sim.path("backup.pst"));
        const auto store = sim.open(sim.path("backup.pst"));
        EXPECT_EQ(store->format(), c.format);
        EXPECT_EQ(store->displayName(), c.name);
    }
}

TEST_F(OutlookPstFiles, AFailedTemplateLeavesTheOldFileWhole) {
    sim.tree().write("out/backup.pst", "the bytes before");
    // The fault makes store creation fail once with E_FAIL, so WritePstTemplate must throw.
    platform::faults::ScopedFault fault("PstStore.create", platform::faults::Rule::once(E_FAIL));
    EXPECT_THROW(WritePstTemplate(sim.path("out/backup.pst")), CEasyException);
    EXPECT_EQ(contents(sim.tree() / "out/backup.pst"), "the bytes before");
    // The folder still holds exactly one entry, so no temporary file is left beside the old one.
    EXPECT_EQ(std::distance(fs::directory_iterator(sim.tree() / "out"), fs::directory_iterator()), 1);
}

TEST_F(OutlookPstFiles, TempNameIsANewEmptyFileInThePrivateFolder) {
    const testsupport::ScopedEnv cache("XDG_CACHE_HOME", (sim.tree() / "cache").string());
    const std::string folder = (sim.tree() / "cache").string();
    const CString first = GetTempPstName();
    const CString second = GetTempPstName();
    EXPECT_NE(first, second);
    for (const CString& name : {first, second}) {
        // rfind from position 0 can only match at the start, so this checks that the name begins
        // with the cache folder.
        EXPECT_EQ(name.toUtf8().rfind(folder, 0), 0u) << name.toUtf8();
        EXPECT_TRUE(fs::is_regular_file(name.toUtf8()));
        EXPECT_EQ(fs::file_size(name.toUtf8()), 0u);
    }
}

TEST_F(OutlookPstFiles, CanOpenForReadingOnlyWhileNoOneWrites) {
    EXPECT_FALSE(CanOpenForReading(sim.path("missing.pst")));
    sim.tree().write("plain.pst", "data");
    EXPECT_TRUE(CanOpenForReading(sim.path("plain.pst")));

    // A profile's store is readable while Outlook is installed but not running, and again once it
    // quits.
    sim.installOutlook(11);
    const CString store = sim.createProfile();
    EXPECT_TRUE(CanOpenForReading(store));
    sim.startOutlook();
    EXPECT_FALSE(CanOpenForReading(store));
    sim.quitOutlook();
    EXPECT_TRUE(CanOpenForReading(store));

    // Another program writing the file holds a POSIX write lock on it.
    const std::string plain = sim.path("plain.pst").toUtf8();
    testsupport::ProcessSignal locked;
    testsupport::ProcessSignal done;
    // The lock is taken in another process because POSIX record locks never conflict with locks
    // held by the checking process itself. The child exits with 1 if it cannot open or lock the
    // file, and with 2 if it is not released within five seconds.
    testsupport::BackgroundChild writer([&] {
        const int fd = ::open(plain.c_str(), O_RDWR);
        struct flock lock {};
        // A write lock with start and length zero covers the whole file; F_SETLK fails at once
        // instead of waiting.
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        if (fd < 0 || fcntl(fd, F_SETLK, &lock) != 0) return 1;
        locked.post();
        return done.wait(5000) ? 0 : 2;
    });
    ASSERT_TRUE(locked.wait(5000));
    EXPECT_FALSE(CanOpenForReading(sim.path("plain.pst")));
    done.post();
    EXPECT_EQ(writer.wait(), 0);
    EXPECT_TRUE(CanOpenForReading(sim.path("plain.pst")));
}

}  // namespace
