// The built program backs up the emulated Outlook's mail when asked over the
// bus, on a display and a session bus of the test's own; the test registers
// no module: the program finds MAPI by itself.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "backup/FileChunk.h"
#include "backup/FileStorageIndex.h"
#include "devices/SimpleDevice.h"
#include "operations/HistoryLog.h"
#include "operations/StorageInfoOperation.h"
#include "platform/mail/pst/MailProfile.h"
#include "platform/text/Utf.h"
#include "settings/Settings.h"
#include "settings/SettingsEnums.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsTools.h"
#include "shared/UserAccounts.h"
#include "support/ChildProcess.h"
#include "support/DbusDaemon.h"
#include "support/OutlookSim.h"
#include "xml/LangDictionary.h"

namespace {

namespace fs = std::filesystem;
using namespace platform::pst;

// True once `done` holds, asked every 100 ms for at most `seconds`.
bool waitFor(const std::function<bool()>& done, int seconds) {
    // steady_clock keeps wall-clock changes from stretching or cutting the wait; done is asked
    // before each sleep, so a condition already true returns at once.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

// `gdbus call` on the session bus; its output, or "failed".
std::string busCall(const std::string& destination, const std::string& object, const std::string& method,
                    const std::string& argument) {
    // gdbus runs in a child process; if execlp fails the child exits with 127, which like any
    // nonzero code yields "failed". The --timeout of 40 seconds bounds each call.
    const testsupport::ChildResult result = testsupport::runInChild([&] {
        execlp("gdbus", "gdbus", "call", "--session", "--timeout", "40", "--dest", destination.c_str(), "--object-path",
               object.c_str(), "--method", method.c_str(), argument.c_str(), nullptr);
        _exit(127);
    });
    return result.exitCode == 0 ? result.out : "failed";
}

struct HistoryEntry {
    int id = 0;
    std::string status;
};

// Reads the history log from its start; only id and status are kept, the other fields go into
// locals and are dropped. A log that cannot be opened gives an empty list, so callers count zero
// runs.
std::vector<HistoryEntry> history() {
    std::vector<HistoryEntry> entries;
    HistoryLog log;
    if (!log.open(getHistoryLogPath())) return entries;
    HistoryEntry entry;
    int64_t start = 0;
    CString target, status, type, other, timeUsed;
    while (log.readNext(entry.id, start, target, status, type, other, timeUsed)) {
        entry.status = status.toUtf8();
        entries.push_back(entry);
    }
    return entries;
}

// A run's HTML report, as UTF-8.
std::string reportText(int id) {
    std::ifstream in(getReportFileName(id).toUtf8(), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::u16string text;
    // The file is taken as little-endian UTF-16: each byte pair makes one code unit, low byte
    // first, and a trailing odd byte is dropped; for example bytes 0x41 0x00 become u"A".
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        text +=
            static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8);
    return platform::utf16ToUtf8(text);
}

std::string translated(const char16_t* key) {
    return CLangDictionary::Translate(key).toUtf8();
}

class OutlookProgram : public testsupport::OutlookSimTest {
protected:
    void SetUp() override {
        // HOME, the XDG folders and the removable drive's folder all live under the simulator's
        // tree, so the program works only inside it.
        for (const char* folder : {"home", "data", "cache", "state", "runtime", "usb"})
            fs::create_directories(sim.tree() / folder);
        // The runtime folder gets owner-only access, as the XDG base directory rules require for
        // XDG_RUNTIME_DIR.
        fs::permissions(sim.tree() / "runtime", fs::perms::owner_all, fs::perm_options::replace);
        // The drives file holds tab-separated rows: C: is a fixed drive at home and E: a removable
        // one at usb, the drive the backup target below names.
        sim.tree().write("drives", "C\t" + (sim.tree() / "home").string() + "\tfixed\tSYSTEM\t\t1000\t400\nE\t" +
                                       (sim.tree() / "usb").string() + "\tremovable\tSTICK\t1\t100\t50\n");
        sim.installOutlook(12);
        mailbox = sim.createProfile();
        // Three items in three folders: only Box is chosen in the settings below, and the test
        // expects the Box/Sub mail stored with it while the Other mail is left out.
        sim.addItem(mailbox, u"Box", u"IPM.Note", {{PR_SUBJECT_W, std::u16string(u"box mail")}});
        sim.addItem(mailbox, u"Box/Sub", u"IPM.Note", {{PR_SUBJECT_W, std::u16string(u"sub mail")}});
        sim.addItem(mailbox, u"Other", u"IPM.Note", {{PR_SUBJECT_W, std::u16string(u"not chosen")}});

        // A user without log-on and first-start wizard, backing up to E:,
        // with Outlook's row choosing "Box".
        bool created = false;
        ASSERT_TRUE(settings::initialize(created));
        ASSERT_TRUE(settings::loadUserProfile(CSystem::GetCurrentUserName(), true));
        settings::set<bool>(settings::keys::ShouldSetPassword, false, settings::kCommonProfile);
        settings::set<bool>(settings::keys::ShowWizardAtFirstStart, false, settings::kCurrentUserProfile);
        settings::set<settings::backup_target_type>(settings::keys::BackupTargetType, settings::TARGET_DRIVE,
                                                    settings::kCurrentUserProfile);
        settings::set<CString>(settings::keys::DriveName, u"E", settings::kCurrentUserProfile);
        settings::set<CString>(settings::keys::OutlookFolders, u"///O/|Box", settings::kCurrentUserProfile);
        settings::tools::SaveBackupList({{u"///O/", true, 0}});
        ASSERT_TRUE(settings::saveUserProfile(CSystem::GetCurrentUserName()));
        // Settings are saved and closed here so the program, a separate process started later,
        // reads them from disk.
        settings::shutdown();
    }

    // The program's "-Embedding" start, served once it owns its bus name.
    void startProgram() {
        ASSERT_FALSE(display.display().empty()) << "Xvfb did not start";
        ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
        // The child execs the built program; execl returns only on failure, and 127 then becomes
        // the child's exit code.
        program = std::make_unique<testsupport::BackgroundChild>([] {
            execl(BRIMVEL_PROGRAM, "brimvel", "-Embedding", nullptr);
            return 127;
        });
        // The program counts as ready once the bus daemon reports an owner for its name; gdbus
        // prints that reply as "(true,)\n", and the wait gives up after 60 seconds.
        ASSERT_TRUE(waitFor(
            [] {
                return busCall("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                               "org.brimvel.Brimvel") == "(true,)\n";
            },
            60));
    }

    // Asks for a backup of the Outlook item and waits for the run's entry
    // in the history log.
    HistoryEntry backUpOutlook() {
        // The count taken before the request tells the wait below which entry is new; the empty
        // reply "()\n" comes back before the run ends, so the log is polled for up to 120 seconds.
        const size_t before = history().size();
        EXPECT_EQ(busCall("org.brimvel.Brimvel", "/org/brimvel/BrimvelObject", "org.brimvel.IBrimvelObject.MakeBackup",
                          "|///O/"),
                  "()\n");
        EXPECT_TRUE(waitFor([before] { return history().size() > before; }, 120)) << "the run never ended";
        const auto entries = history();
        // If no new entry appeared, an entry with id -1 and status "none" makes the callers'
        // status checks fail instead of reading an older run.
        return entries.size() > before ? entries.back() : HistoryEntry{-1, "none"};
    }

    // The subjects in each stored chunk of the Outlook item, newest first.
    std::vector<std::vector<std::u16string>> storedChunks() {
        std::vector<std::vector<std::u16string>> out;
        const CString user = CSystem::GetCurrentUserName();
        // The storage sits in the Brimvel.Storage folder on the E: drive's folder, and its index
        // is opened for the current user.
        const auto device =
            std::make_shared<SimpleDevice>(CString::fromUtf8((sim.tree() / "usb/Brimvel.Storage").string()));
        Index::FileStorageIndex index(StorageInfoOperation::getIndexFilePath(device, user), 0);
        const auto record = index.find(u"///O/");
        // No record for the Outlook item means nothing was stored, giving an empty list.
        if (record.isEnd()) return out;
        for (auto child = index.begin(record); !child.isEnd(); ++child) {
            // Only chunk children are read; any other kind of child record is skipped.
            if (child.getSign() != ChunkType) continue;
            const std::unique_ptr<FileChunk> chunk(child.createItemAs<FileChunk>(nullptr));
            // Each chunk file is copied to a name of its own in the simulator's tree, and the
            // simulator opens the copy rather than the stored file.
            const CString copy = sim.path("chunk" + std::to_string(out.size()) + ".pst");
            fs::copy_file(device->getPath({FilesFolder, user}, chunk->location.fileName).toUtf8(), copy.toUtf8(),
                          fs::copy_options::overwrite_existing);
            std::vector<std::u16string> subjects;
            for (const auto& [path, folder] : sim.snapshot(copy).folders)
                for (const testsupport::ItemSnapshot& item : folder.items)
                    subjects.push_back(std::get<std::u16string>(item.properties.at(PR_SUBJECT_W)));
            // Subjects are sorted so the comparison does not depend on the order items have in the
            // store.
            std::sort(subjects.begin(), subjects.end());
            out.push_back(subjects);
        }
        return out;
    }

    CString mailbox;
    // These members are built before SetUp, in declaration order, so every variable is set before
    // the program starts; they are destroyed in reverse order, so program, declared last, goes
    // first.
    testsupport::ScopedEnv home{"HOME", (sim.tree() / "home").string()};
    testsupport::ScopedEnv data{"XDG_DATA_HOME", (sim.tree() / "data").string()};
    testsupport::ScopedEnv cache{"XDG_CACHE_HOME", (sim.tree() / "cache").string()};
    testsupport::ScopedEnv state{"XDG_STATE_HOME", (sim.tree() / "state").string()};
    testsupport::ScopedEnv runtime{"XDG_RUNTIME_DIR", (sim.tree() / "runtime").string()};
    testsupport::ScopedEnv drives{"BRIMVEL_DRIVES", (sim.tree() / "drives").string()};
    testsupport::ScopedEnv quiet{"BRIMVEL_NONINTERACTIVE", "1"};
    // A program started here asks for updates at a port nothing listens on.
    testsupport::ScopedEnv updates{"BRIMVEL_UPDATE_SERVER", "127.0.0.1:9"};
    testsupport::ScopedEnv onDisplay{"QT_QPA_PLATFORM", nullptr};
    testsupport::VirtualDisplay display;
    // DISPLAY reads display.display(), so it must be declared after display; the bus address below
    // depends on bus the same way.
    testsupport::ScopedEnv displayName{"DISPLAY", display.display()};
    testsupport::DbusDaemon bus{{"--session", "--address=unix:tmpdir=/tmp"}};
    testsupport::ScopedEnv busAddress{"DBUS_SESSION_BUS_ADDRESS", bus.address()};
    std::unique_ptr<testsupport::BackgroundChild> program;
};

// The first run must succeed and store one chunk holding the Box and Box/Sub mail; the second,
// with the profile removed, must end with errors, name the logon failure in its report and store
// no new chunk.
TEST_F(OutlookProgram, ABackupRequestStoresTheChosenFoldersAndARefusedLogonIsAFailedRun) {
    startProgram();
    const HistoryEntry first = backUpOutlook();
    EXPECT_EQ(first.status, translated(u"Succeeded"));
    EXPECT_EQ(storedChunks(), (std::vector<std::vector<std::u16string>>{{u"box mail", u"sub mail"}}));

    // The user's Outlook runs, and MAPI refuses the logon: the profile is gone.
    sim.startOutlook();
    ASSERT_EQ(MailProfile(u"Outlook").remove(), ERROR_SUCCESS);
    const HistoryEntry second = backUpOutlook();
    EXPECT_EQ(second.status, translated(u"SucceededWithErrors"));
    const std::string report = reportText(second.id);
    EXPECT_NE(report.find(translated(u"MsgOutlookErrors")), std::string::npos) << report;
    // The report is HTML, so the angle brackets around "error" appear escaped.
    EXPECT_NE(report.find("[ MapiOutlookData::Backup ] &lt;error&gt; can't logon MAPI session"), std::string::npos)
        << report;
    EXPECT_EQ(storedChunks().size(), 1u) << "nothing more stored";
}

}  // namespace
