// Whole backups onto small emulated CD-R discs through the device of the
// profile, the user at the drive played by rewriting the tray file: a set
// spanning three discs, a second backup appended to the last disc, and a
// recording that fails on the second disc.
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>

#include "DeviceTestSupport.h"
#include "EmulatedDiscDrive.h"
#include "devices/DeviceFactory.h"
#include "devices/disc/DVDDevice.h"
#include "devices/disc/DiscRecorder.h"
#include "devices/disc/DiscView.h"
#include "devices/disc/EmulatedTray.h"
#include "operations/DiskBackupFixture.h"
#include "operations/OperationTestSupport.h"
#include "support/ScriptedMessageBoxService.h"
#include "support/ScriptedMultidiskBackupDialog.h"
#include "support/TestData.h"

namespace {

using namespace optest;
using namespace std::chrono_literals;

// Sectors of one disc: about 1.4 MiB above the device's 2 MiB reserve.
constexpr int64_t kDiscSectors = 1750;

using Drive = devtest::EmulatedDiscDrive;

// The user at the drive as far as message boxes go: asked for the newest
// disc of the set (or whether to go on with it, when `continueSet`), puts
// `latest` in; asked for a disc by its label
// ("BackupSet<n> CD<d>"), puts disc d in. Other boxes take the scripted
// answers (none: the non-interactive one).
class DiscUser : public testsupport::ScriptedMessageBoxService {
public:
    explicit DiscUser(const Drive& drive) : drive_(drive) {}

    int show(const platform::MessageBoxRequest& request) override {
        if (request.key == u"MsgAskContinueBackupSet") {
            if (!continueSet) return MSG_RESULT_SECOND;
            drive_.load(latest);
            return MSG_RESULT_FIRST;
        }
        if (request.key == u"MsgInsertLatestBackupMedia") {
            ++latestRequests;
            drive_.load(latest);
            return MSG_RESULT_FIRST;
        }
        if (request.key == u"MsgInsertDiskForVerification") {
            ++verifyRequests;
            drive_.load(drive_.lastInserted);
            return MSG_RESULT_FIRST;
        }
        if (request.key == u"MsgInsertMediaWithLabel") {
            std::smatch match;
            const std::string text = request.text.toUtf8();
            if (!std::regex_search(text, match, std::regex("BackupSet[0-9]+ CD([0-9]+)"))) return MSG_RESULT_SECOND;
            discsAsked.push_back(std::stoi(match[1].str()));
            drive_.load(discOfLabel.count(discsAsked.back()) ? discOfLabel[discsAsked.back()] : discsAsked.back());
            return MSG_RESULT_FIRST;
        }
        return ScriptedMessageBoxService::show(request);
    }

    bool continueSet = false;
    int latest = 1;
    int latestRequests = 0;
    int verifyRequests = 0;
    std::vector<int> discsAsked;
    // The disc that carries a disc number of the set, where it is not the
    // disc of that number (a disc replaced after a failure).
    std::map<int, int> discOfLabel;

private:
    const Drive& drive_;
};

class DVDBackupEndToEnd : public DiskBackupFixture {
protected:
    void SetUp() override {
        DiskBackupFixture::SetUp();
        tree.write("drives", "E\t\tcdrom\t\t\t0\t0\t\temu:" + drive.folder().string() + "\n");
        using namespace settings;
        set<backup_target_type>(keys::BackupTargetType, TARGET_DRIVE, kCurrentUserProfile);
        set<CString>(keys::DriveName, u"E", kCurrentUserProfile);
        previousMaker = registerDeviceMaker(DeviceKind::Disc, {});
        registerDiscDevice({1ms, 50ms});
    }
    void TearDown() override {
        registerDeviceMaker(DeviceKind::Disc, previousMaker);
        DiskBackupFixture::TearDown();
    }

    // A device of the profile for each run, as the program makes one.
    std::shared_ptr<Device> target() {
        services.target = CreateTargetDevice();
        EXPECT_NE(nullptr, dynamic_cast<DVDDevice*>(services.target.get()));
        return services.target;
    }

    // For every disc the backup asks for: the user puts it in and pushes the
    // tray in, then answers the request to label it.
    void planDiscs(std::initializer_list<int> discs) {
        for (const int disc : discs) {
            drive.addBlank(disc);
            dialog.plan(true, [this, disc] {
                trayOpenAtPrompt.push_back(drive.tray().isOpen());
                drive.load(disc);
            });
            dialog.plan(true);
        }
    }

    std::string backupToDiscs(const std::string& source, ULONGLONG* created, bool continueSet, bool verify = false) {
        user.continueSet = continueSet;
        BackupOperation operation(target(), u"alice", {tree.at(source)}, verify, false, u"", u"pw", nullptr);
        operation.waitBeforeRetry = [](DWORD) {};
        operation.sink = &sink;
        *created = operation.getCreated();
        return outcome(operation);
    }

    std::string restoreFromDiscs(const std::string& source, const std::string& into, ULONGLONG when) {
        fs::create_directories(tree / into);
        RestoreOperation operation(target(), u"alice", tree.at(source), u"pw", tree.at(into), true,
                                   static_cast<LONGLONG>(when));
        operation.ignoreReleaseDelayMs = 0;
        operation.sink = &sink;
        return outcome(operation);
    }

    std::vector<std::string> boxKeys() const {
        std::vector<std::string> keys;
        for (const platform::MessageBoxRequest& box : user.shown()) keys.push_back(box.key.toUtf8());
        return keys;
    }

    Drive drive{tree / "burner", kDiscSectors};
    std::vector<bool> trayOpenAtPrompt;
    DeviceMaker previousMaker;
    testsupport::ScriptedMultidiskBackupDialog dialog;
    testsupport::ScopedMultidiskBackupDialog dialogScope{dialog};
    DiscUser user{drive};
    ScopedBoxService boxScope{user};
    RecordingSink sink;
};

TEST_F(DVDBackupEndToEnd, ASetSpanningThreeDiscsRestoresAskingForTheDiscsInTurn) {
    put("src/big.bin", testsupport::noise(2300000, 5));
    put("src/small.txt", "a small file after the big one");
    const Files original = filesBelow(tree / "src");
    planDiscs({1, 2, 3});
    ULONGLONG created = 0;
    ASSERT_EQ("ok", backupToDiscs("src", &created, false, true)) << testing::PrintToString(boxKeys());
    // A full disc comes out with the tray, which the verification's open
    // pulls in again (the disc still lies in it) and the end of the disc
    // opens once more; nothing closes it while the next disc is asked for,
    // until the user pushes it in with that disc.
    EXPECT_EQ(user.verifyRequests, 0);
    EXPECT_EQ(trayOpenAtPrompt, (std::vector<bool>{false, true, true}));
    const std::vector<std::string> disc = {"open", "close", "open"};
    std::vector<std::string> moves = disc;
    for (int next = 2; next <= 3; ++next) {
        moves.push_back("close");
        moves.insert(moves.end(), disc.begin(), disc.end());
    }
    EXPECT_EQ(drive.tray().movements(), moves);
    for (const int disc : {1, 2, 3}) EXPECT_EQ(drive.sessions(disc), 1) << "disc " << disc;

    drive.takeOut();
    user.latest = 3;
    ASSERT_EQ("ok", restoreFromDiscs("src", "restored", created + 1)) << testing::PrintToString(boxKeys());
    EXPECT_EQ(original, filesBelow(tree / "restored"));
    EXPECT_EQ(user.latestRequests, 1);
    EXPECT_EQ(user.discsAsked, (std::vector<int>{1, 2, 3}));
}

TEST_F(DVDBackupEndToEnd, ASecondBackupAppendsASessionToTheLastDiscAndBothRestore) {
    put("src/kept.txt", "kept as it was");
    put("src/changed.txt", "first version");
    const Files first = filesBelow(tree / "src");
    planDiscs({1});
    ULONGLONG firstRun = 0;
    ASSERT_EQ("ok", backupToDiscs("src", &firstRun, false)) << testing::PrintToString(boxKeys());

    put("src/changed.txt", "second version, longer");
    put("src/added.bin", testsupport::noise(30000, 6));
    const Files second = filesBelow(tree / "src");
    // Asked for the set's newest disc and then for the disc to write on.
    user.latest = 1;
    dialog.plan(true, [this] { drive.load(1); });
    ULONGLONG secondRun = 0;
    ASSERT_EQ("ok", backupToDiscs("src", &secondRun, true)) << testing::PrintToString(boxKeys());
    EXPECT_EQ(drive.sessions(1), 2);

    ASSERT_EQ("ok", restoreFromDiscs("src", "first", firstRun + 1)) << testing::PrintToString(boxKeys());
    EXPECT_EQ(first, filesBelow(tree / "first"));
    ASSERT_EQ("ok", restoreFromDiscs("src", "second", secondRun + 1)) << testing::PrintToString(boxKeys());
    EXPECT_EQ(second, filesBelow(tree / "second"));
}

TEST_F(DVDBackupEndToEnd, ARecordingFailureOnTheSecondDiscIsReportedAndKeepsTheFirstDiscReadable) {
    put("src/big.bin", testsupport::noise(2300000, 8));
    const Files original = filesBelow(tree / "src");
    planDiscs({1});
    // The second disc fails to record; the user puts a fresh one in.
    drive.addBlank(2);
    drive.addBlank(4);
    dialog.plan(true, [this] {
        drive.load(2);
        drive.knob("record-at=20");
    });
    dialog.plan(true, [this] {
        drive.knob("");
        drive.load(4);
    });
    dialog.plan(true);
    planDiscs({3});
    ULONGLONG created = 0;
    ASSERT_EQ("ok", backupToDiscs("src", &created, false)) << testing::PrintToString(boxKeys());

    const std::string failure = devtest::text(u"ErrCDWritingFailed").toUtf8();
    bool reported = false;
    for (const platform::MessageBoxRequest& box : user.shown())
        reported = reported || box.text.toUtf8().find(failure) != std::string::npos;
    EXPECT_TRUE(reported) << testing::PrintToString(boxKeys());
    EXPECT_EQ(drive.sessions(1), 1);
    EXPECT_EQ(drive.sessions(2), 0);
    drive.insert(1);
    DiscView view;
    ASSERT_TRUE(view.open("emu:" + drive.folder().string(), [](const std::string&) { return false; }))
        << view.error();
    EXPECT_FALSE(view.list("/").empty());
    view.close();

    drive.takeOut();
    user.latest = 3;
    user.discOfLabel[2] = 4;
    ASSERT_EQ("ok", restoreFromDiscs("src", "restored", created + 1)) << testing::PrintToString(boxKeys());
    EXPECT_EQ(original, filesBelow(tree / "restored"));
    EXPECT_EQ(user.discsAsked, (std::vector<int>{1, 2, 3}));
}

}  // namespace
