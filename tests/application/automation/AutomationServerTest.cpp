// The automation object as the file manager's extension reaches it: over a
// session bus of the test's own, its interface as the interface file states
// it, the queries on real settings and on storages made by real backups, and
// the commands as the main window receives them.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>

#include <QAction>
#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>
#include <QXmlStreamReader>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "application/IdleMainDialogServices.h"
#include "application/MainWindowFixture.h"
#include "application/PrivateSessionBus.h"
#include "application/automation/AutomationServer.h"
#include "application/automation/AutomationShellNotifier.h"
#include "application/mainwindow/MainDialog.h"
#include "application/program/PrivateMessages.h"
#include "filesystem/FileBackupFixture.h"
#include "operations/HistoryLog.h"
#include "operations/OperationQueue.h"
#include "platform/process/Event.h"
#include "platform/shell/IconProvider.h"
#include "settings/Settings.h"
#include "settings/SettingsEnums.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsTools.h"
#include "shared/Paths.h"
#include "shared/ShellIcons.h"
#include "shared/UserAccounts.h"
#include "support/TestEnvironment.h"
#include "support/TestIconProvider.h"
#include "xml/LangDictionary.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using apptest::BusClient;
using apptest::PrivateSessionBus;

// Runs the UI thread's loop until `done`, at most 20 s.
bool pumpUntil(const std::function<bool()>& done) {
    // The deadline is fixed once, and `done` is checked before the clock, so a condition that
    // already holds returns at once without pumping. Each pass lets Qt handle events for at most
    // 10 ms. The final call to `done` gives the state after the last pass, so a condition met just
    // as time ran out still counts as met.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!done() && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// An error reply is recorded as a non-fatal failure that carries its error text, and the function
// still returns. An error carries no arguments, so the returned QVariant is invalid and converts
// to 0, false or an empty string for the caller.
QVariant answerOf(const QDBusMessage& reply) {
    EXPECT_EQ(QDBusMessage::ReplyMessage, reply.type()) << reply.errorMessage().toStdString();
    return reply.arguments().value(0);
}

// The methods of the automation interface in a description, in order, each
// followed by its arguments as "direction type name".
std::vector<std::string> interfaceMethods(const QString& xml) {
    // `inside` is true only between the start and end tags of the automation interface. Any other
    // interface the description lists contributes nothing.
    std::vector<std::string> lines;
    QXmlStreamReader reader(xml);
    bool inside = false;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            const auto name = [&](const char* attribute) {
                return reader.attributes().value(QString::fromLatin1(attribute)).toString().toStdString();
            };
            // Each interface element sets the flag anew, so only elements under the one interface
            // with the automation name are collected. The interfaces that introspection adds to a
            // live object are skipped, which lets the live description be compared with the file.
            if (reader.name() == QStringLiteral("interface")) {
                inside = name("name") == application::kAutomationInterface;
            } else if (inside && reader.name() == QStringLiteral("method")) {
                lines.push_back("method " + name("name"));
            } else if (inside && reader.name() == QStringLiteral("signal")) {
                lines.push_back("signal " + name("name"));
            } else if (inside && reader.name() == QStringLiteral("arg")) {
                // An arg without a direction is written as "in". A file that leaves the direction
                // out and a live description that states "in" therefore give the same line.
                const std::string direction = name("direction").empty() ? "in" : name("direction");
                lines.push_back("  " + direction + " " + name("type") + " " + name("name"));
            }
        } else if (reader.isEndElement() && reader.name() == QStringLiteral("interface")) {
            // Resetting here stops methods of a later interface from being taken as the automation
            // interface's own.
            inside = false;
        }
    }
    // On a parse error the failure is recorded, but the lines collected up to that point are still
    // returned.
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    return lines;
}

// ---- queries, with no main window

class AutomationServer : public fstest::FileBackupFixture {
protected:
    // The private daemon's address goes into the environment before SetUp registers the object.
    // Registration and the client therefore meet on this bus and not on the user's own. An empty
    // address means the daemon never started.
    void setUpEnvironment() override {
        bus.emplace();
        ASSERT_FALSE(bus->address().empty()) << "dbus-daemon did not start";
        env.push_back(std::make_unique<testsupport::ScopedEnv>("DBUS_SESSION_BUS_ADDRESS", bus->address()));
    }
    // The base fixture's setup runs first. If it stopped on a fatal assertion, nothing here runs,
    // so no registration is left behind on a half-built fixture.
    void SetUp() override {
        FileBackupFixture::SetUp();
        if (HasFatalFailure()) return;
        platform::setIconProvider(&icons);
        // C is the home folder; D a volume of its own, walked for file types.
        fs::create_directories(tree / "d");
        // The drives file gets one tab-separated line, which describes D as a fixed volume rooted
        // at the tree's "d" folder. This is what the file-type collection walks.
        tree.write("drives", "D\t" + (tree / "d").string() + "\tfixed\tDATA\t\t1000\t400\n");
        // Registration comes after the icon provider and the drives file are in place, and before
        // the client connects. The first call can then already reach the object.
        ASSERT_NO_THROW(application::RegisterAutomationObject());
        client.emplace(bus->address());
        ASSERT_TRUE(client->connected());
    }
    // Teardown runs in reverse: the client goes first, then the bus name and object are revoked,
    // then the icon provider is cleared, and last the base fixture tears down its tree.
    void TearDown() override {
        client.reset();
        application::RevokeAutomationObject();
        platform::setIconProvider(nullptr);
        FileBackupFixture::TearDown();
    }

    // The path crosses the bus as UTF-16 text, and a trailing 0 fills the method's second
    // argument. An error reply yields 0, the same value as "no record", so `answerOf` records the
    // failure separately.
    int status(const CString& path) {
        return answerOf(client->call(QStringLiteral("GetItemBackupStatus"),
                                     {QString::fromStdU16String(path.str()), 0}))
            .toInt();
    }
    // Sends one path and reads the boolean answer. An error reply reads as false.
    bool exists(const CString& path) {
        return answerOf(client->call(QStringLiteral("ItemExists"), {QString::fromStdU16String(path.str())})).toBool();
    }

    // These are optional because they can only be built once the environment setup runs. The
    // client is reset in TearDown before the object is revoked.
    std::optional<PrivateSessionBus> bus;
    std::optional<BusClient> client;
    testsupport::TestIconProvider icons;
};

// The interface file's method list, with the arguments of each method, must equal what the running
// object reports through introspection, in the same order.
TEST_F(AutomationServer, TheLiveInterfaceIsTheInterfaceFile) {
    QFile file(QStringLiteral(BRIMVEL_DBUS_INTERFACE));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::vector<std::string> expected = interfaceMethods(QString::fromUtf8(file.readAll()));
    // Requiring exactly nine methods keeps the comparison from passing when both sides are empty
    // or trimmed in the same way.
    ASSERT_EQ(9, std::count_if(expected.begin(), expected.end(),
                               [](const std::string& line) { return line.starts_with("method "); }));
    // Introspect answers with an XML string, which is parsed with the same filter as the file.
    const QVariant live = answerOf(
        client->callOn(QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect")));
    EXPECT_EQ(interfaceMethods(live.toString()), expected);
}

// The first case expects the dictionary's translation of the key. The second, a key with no entry,
// expects the key itself to come back.
TEST_F(AutomationServer, DictionaryTextsAndTheKeyForAMissingOne) {
    const struct {
        const char16_t* key;
        CString expected;
    } cases[] = {{u"MsgScanningFile", CLangDictionary::Translate(u"MsgScanningFile")},
                 {u"NoSuchKeyAnywhere", u"NoSuchKeyAnywhere"}};
    for (const auto& c : cases) {
        const QVariant text =
            answerOf(client->call(QStringLiteral("GetDictionaryMessage"), {QString::fromStdU16String(c.key)}));
        EXPECT_EQ(text.toString().toStdU16String(), c.expected.str());
    }
    // This guards the first case: if the translation were the key itself, a server that merely
    // echoed its input would pass.
    EXPECT_NE(CLangDictionary::Translate(u"MsgScanningFile"), CString(u"MsgScanningFile"));
}

// Two passes with opposite values catch a server that returns a constant. They also catch one that
// reads either flag from the wrong profile: overlay icons come from the current user's profile,
// and the start prohibition from the common one.
TEST_F(AutomationServer, TheTwoFlagsComeFromTheUserAndTheCommonProfile) {
    for (const auto& [overlay, prohibited] : {std::pair{true, false}, std::pair{false, true}}) {
        settings::set<bool>(settings::keys::UseOverlayIcons, overlay, settings::kCurrentUserProfile);
        settings::set<bool>(settings::keys::ProhibitStarting, prohibited, settings::kCommonProfile);
        EXPECT_EQ(overlay, answerOf(client->call(QStringLiteral("GetUseOverlayIcons"))).toBool());
        EXPECT_EQ(prohibited, answerOf(client->call(QStringLiteral("GetStartProhibited"))).toBool());
    }
}

// The list holds one checked plain folder and the unchecked %USERPROFILE% entry. The cases show
// that matching goes by whole path components and is case sensitive: "listedness" shares a text
// prefix with "listed" but lies outside it.
TEST_F(AutomationServer, ItemExistsForTheListedFolderAndWhatLiesInsideIt) {
    const CString documents = home() + u"/Docs";
    settings::tools::SaveBackupList({{path("home/listed"), true, 0}, {u"%USERPROFILE%", false, 0}});
    const struct {
        CString path;
        bool exists;
    } cases[] = {
        {path("home/listed/a.txt"), true},
        {path("home/listed"), true},
        {path("home/listed/deep/b.txt"), true},
        {path("home/Listed/a.txt"), false},  // another folder on Linux
        {path("home/listedness"), false},
        {documents + u"/letter.txt", false},  // the unchecked documents entry never matches
        {documents, false},
    };
    // On a mismatch, the path is printed as UTF-8 next to the failure.
    for (const auto& c : cases) EXPECT_EQ(c.exists, exists(c.path)) << c.path.toUtf8();

    // Checked, the documents entry counts like any other.
    settings::tools::SaveBackupList({{u"%USERPROFILE%", true, 0}});
    // Once %USERPROFILE% is checked, a file under the home folder's Docs counts as existing, with
    // no other entry for it.
    EXPECT_TRUE(exists(documents + u"/letter.txt"));
}

// Two backups are made: the first stores five plain items, including the folder "sub", and the
// second stores the collection of jpg files. The files are then altered so that each status value
// appears.
TEST_F(AutomationServer, TheStatusOfStoredFilesFoldersAndFileTypeMembers) {
    write("home/kept.txt", "kept");
    write("home/grown.txt", "grown");
    write("home/touched.txt", "touched");
    write("home/sub/inner.txt", "inner");
    write("home/piped.txt", "piped");
    write("d/pics/photo.jpg", "photo");
    write("d/pics/changed.jpg", "changed");
    // The backup helper reports "ok" on success. Asserting it stops the test before status is read
    // from a storage that was never written.
    ASSERT_EQ("ok", backup({path("home/kept.txt"), path("home/grown.txt"), path("home/touched.txt"), path("home/sub"),
                            path("home/piped.txt")}));
    ASSERT_EQ("ok", backup({u"///FTC/jpg"}));
    // Rewriting with longer text changes the file's size since the backup.
    write("home/grown.txt", "grown longer");
    // Only the modification time moves here, to a fixed number of seconds since the epoch, while
    // the content stays the same. The expected status 2 shows that a changed time alone counts as
    // a change.
    setMtime("home/touched.txt", 1'600'000'000);
    write("d/pics/changed.jpg", "changed, and longer");
    // A stored file that is a FIFO now: reading its state throws.
    fs::remove(tree / "home/piped.txt");
    // mkfifo returns 0 on success. The FIFO takes the stored file's place at the same path.
    ASSERT_EQ(0, ::mkfifo((tree / "home/piped.txt").c_str(), 0600));

    const struct {
        const char* path;
        int status;
    } cases[] = {
        {"home/kept.txt", 1},
        {"home/grown.txt", 2},
        {"home/touched.txt", 2},
        {"home/sub", 1},
        {"home/sub/inner.txt", 1},
        {"d/pics/photo.jpg", 1},    // only through the file-type collection
        {"d/pics/changed.jpg", 2},  // likewise, changed since
        {"d/pics", 0},              // a folder record of the collection
        {"home/never.txt", 0},
        {"home/piped.txt", 0},  // no answer when its state cannot be read
    };
    // From the table, 1 means stored and unchanged, 2 means stored but changed since, and 0 means
    // no answer. The folder "sub" and the file inside it both read 1, because storing a folder
    // stores what it holds.
    for (const auto& c : cases) EXPECT_EQ(c.status, status(path(c.path))) << c.path;
}

// The first query finds no storage at all and answers 0, not an error.
TEST_F(AutomationServer, WithoutAStorageTheStatusIsZeroAndTheNextCallLooksAgain) {
    write("home/later.txt", "later");
    EXPECT_EQ(0, status(path("home/later.txt")));
    // Not cached as empty: a storage made since is found by the next call.
    ASSERT_EQ("ok", backup({path("home/later.txt")}));
    EXPECT_EQ(1, status(path("home/later.txt")));
}

// Counts a signal of the program's object; a QAction's slot stands in for a
// slot of our own, which would need the meta-object compiler.
struct SignalCount {
    // `bus.connect` with an empty service matches the signal from any sender, as long as path,
    // interface and name match. The match delivers to the action's trigger() slot, given by its
    // string signature, and `triggered` then raises the count. `connected` reports whether the
    // match was set up.
    SignalCount(QDBusConnection& bus, const char* interface, const char* name) {
        QObject::connect(&action, &QAction::triggered, [this] { ++count; });
        connected = bus.connect(QString(), QString::fromLatin1(application::kAutomationObjectPath),
                                QString::fromLatin1(interface), QString::fromLatin1(name), &action,
                                SLOT(trigger()));
    }
    // The action is declared first, so it exists before the constructor body connects to it. It is
    // a member, so the match lasts exactly as long as the counter.
    QAction action;
    bool connected = false;
    int count = 0;
};

// The file manager asks again after each redraw that got past the freeze
// event, and only then. A marker sent after the redraws on the program's
// connection arrives after every signal they sent.
TEST_F(AutomationServer, EachRedrawPastTheFreezeIsOneItemStatesChangedSignal) {
    // The marker counter uses the same object path, so a signal sent from the program's object
    // under the test's own interface reaches it too.
    SignalCount changed(client->connection(), application::kAutomationInterface, "ItemStatesChanged");
    SignalCount marker(client->connection(), "org.brimvel.Test", "Marker");
    ASSERT_TRUE(changed.connected && marker.connected);
    // The event is the user's, and the program keeps the first one it
    // opened: one folder of this process's own for every run of the test.
    static const testsupport::TempTree runtime;
    const testsupport::ScopedEnv runtimeDir("XDG_RUNTIME_DIR", runtime.root().string());
    // In the Win32 event model used here, the two TRUE arguments make a manual-reset event that
    // starts signalled. It stays set, or reset, until changed explicitly, and the program opens
    // the same name.
    HANDLE freeze = CreateEventW(nullptr, TRUE, TRUE, u"BrimvelRefreshFreeze");
    ASSERT_NE(freeze, nullptr);
    // Installing the notifier routes `refreshShellIcons` through the automation object, so a
    // redraw becomes a bus signal.
    application::AutomationShellNotifier notifier;
    platform::setShellNotifier(&notifier);

    // With the event reset, a query counts as running. The refresh returns 0 and sends nothing.
    // Once the event is set, each of the two refreshes returns 1 and sends one signal.
    ResetEvent(freeze);
    EXPECT_EQ(0, refreshShellIcons()) << "a query is running";
    SetEvent(freeze);
    EXPECT_EQ(1, refreshShellIcons());
    EXPECT_EQ(1, refreshShellIcons());
    // The notifier is removed before the marker, so no further redraw signal can follow it.
    platform::setShellNotifier(nullptr);
    // The marker is sent on the connection named for the automation object, the one the redraw
    // signals used, and from the object's path, which the counter filters on.
    QDBusConnection(QString::fromLatin1(application::kAutomationConnectionName))
        .send(QDBusMessage::createSignal(QString::fromLatin1(application::kAutomationObjectPath),
                                         QStringLiteral("org.brimvel.Test"), QStringLiteral("Marker")));
    // Once the marker has arrived, every earlier signal has arrived too. The count can then be
    // read without a race.
    ASSERT_TRUE(apptest::pumpUntil([&] { return marker.count == 1; }));
    // Two signals are expected: the redraw refused while the event was reset sent none, and each
    // later redraw sent one.
    EXPECT_EQ(2, changed.count);
    CloseHandle(freeze);
}

// With no main window, each command still gets a plain reply. "/nowhere" is absolute and
// normalised, so the call passes the path checks and only the missing window is tested.
TEST_F(AutomationServer, CommandsWithoutAMainWindowSucceedAndSendNothing) {
    for (const char* method : {"AddBackupItem", "MakeBackup", "RemoveBackupItem", "ShowBackupWizard"})
        EXPECT_EQ(QDBusMessage::ReplyMessage,
                  client->call(QString::fromLatin1(method), {QStringLiteral("/nowhere")}).type())
            << method;
}

// The arguments of a call that names `path`.
QList<QVariant> pathArguments(const char* method, const QString& path) {
    // GetItemBackupStatus takes an integer after the path, filled with 0 as in `status`. Every
    // other method takes the path alone.
    if (std::string(method) == "GetItemBackupStatus") return {path, 0};
    return {path};
}

// Every call that names a path refuses one that is not absolute and
// normalised, that holds a control character (C0, DEL, C1, U+2028, U+2029)
// or that is a list where one path is taken, and an item path that is not
// in its own form, with InvalidArgs naming what is wrong; in the lists of
// MakeBackup and RemoveBackupItem each piece counts.
TEST_F(AutomationServer, ACallRefusesAPathThatIsNotAbsoluteAndNormalised) {
    // For MakeBackup and RemoveBackupItem, a leading bar introduces a list. In
    // "|/etc/shadow|/root/../etc" the first piece is valid and the second has "..", yet the whole
    // call is refused. The single-path methods refuse a bar instead, except inside the file-type
    // and Outlook item forms, which have their own rules.
    const struct {
        const char* method;
        QString path;
        const char* problem;
    } cases[] = {
        {"AddBackupItem", QStringLiteral("relative/../../x"), "is not absolute"},
        {"AddBackupItem", QStringLiteral("/home/a\nb"), "control character"},
        {"AddBackupItem", QStringLiteral(""), "is not absolute"},
        {"AddBackupItem", QStringLiteral("/home/a\x7f"), "control character"},
        {"MakeBackup", QStringLiteral("/etc/shadow|root"), "is not absolute"},
        {"MakeBackup", QStringLiteral("|/etc/shadow|/root/../etc"), "has a \"..\" component"},
        {"MakeBackup", QStringLiteral("|/home/a|/home/b\tc"), "control character"},
        {"RemoveBackupItem", QStringLiteral("|/home/a|/home//b"), "has an empty component"},
        {"RemoveBackupItem", QStringLiteral("|/home/a/"), "ends with \"/\""},
        {"ShowBackupWizard", QStringLiteral("/home/./a"), "has a \".\" component"},
        {"ItemExists", QStringLiteral("home/a"), "is not absolute"},
        {"GetItemBackupStatus", QStringLiteral("/home/a/.."), "has a \"..\" component"},
        // C1 controls and the Unicode line and paragraph separators.
        {"AddBackupItem", QStringLiteral("/tmp/a\u0085b"), "control character"},
        {"AddBackupItem", QStringLiteral("/tmp/a\u009fb"), "control character"},
        {"ItemExists", QStringLiteral("/tmp/a\u2028b"), "control character"},
        {"MakeBackup", QStringLiteral("|/tmp/a|/tmp/\u2029b"), "control character"},
        // A list where one path is taken.
        {"AddBackupItem", QStringLiteral("/tmp/a|rel"), "a list where one path is taken"},
        {"ShowBackupWizard", QStringLiteral("/tmp/a|/tmp/b"), "a list where one path is taken"},
        {"GetItemBackupStatus", QStringLiteral("|/tmp/a"), "a list where one path is taken"},
        // Item paths, each by its own form.
        {"AddBackupItem", QStringLiteral("///FT/../../etc"), "no file type item path"},
        {"AddBackupItem", QStringLiteral("///FT/"), "no file type item path"},
        {"ItemExists", QStringLiteral("///FT/jpg|doc"), "no file type item path"},
        {"AddBackupItem", QStringLiteral("///FTC/jpg|../x"), "no file types item path"},
        {"ShowBackupWizard", QStringLiteral("///FTC/jpg|a/b"), "no file types item path"},
        {"AddBackupItem", QStringLiteral("///O/relative"), "no Outlook item path"},
        {"AddBackupItem", QStringLiteral("///O/|Inbox|"), "no Outlook item path"},
        {"MakeBackup", QStringLiteral("///O/Inbox/../x"), "no Outlook item path"},
        {"ItemExists", QStringLiteral("///O/|Inbox\u0085"), "no Outlook item path"},
        {"AddBackupItem", QStringLiteral("///E/relative"), "no mail store item path"},
        {"AddBackupItem", QStringLiteral("///E/\u000bMain\u000e\u000eInbox"), "no mail store item path"},
        {"AddBackupItem", QStringLiteral("///E/\u000bMain\u000eIn\nbox"), "no mail store item path"},
        {"ShowBackupWizard", QStringLiteral("///E/\u000bMain\u000f"), "no mail store item path"},
        {"AddBackupItem", QStringLiteral("///97/x"), "no Outlook 97 item path"},
        {"RemoveBackupItem", QStringLiteral("|///WAB/../x"), "no address book item path"},
        {"AddBackupItem", QStringLiteral("///X/a"), "has an empty component"},
    };
    // The trace names the method and path, so a failed case can be told apart inside the loop.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.path.toStdString());
        const QDBusMessage reply = client->call(QString::fromLatin1(c.method), pathArguments(c.method, c.path));
        // ASSERT here ends the whole test at the first case that is accepted; the cases after it
        // are not checked.
        ASSERT_EQ(QDBusMessage::ErrorMessage, reply.type());
        EXPECT_EQ(QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"), reply.errorName());
        // Only part of the message is matched. "relative/../../x" must be reported as not
        // absolute, whatever else the message may also say.
        EXPECT_TRUE(reply.errorMessage().contains(QString::fromUtf8(c.problem))) << reply.errorMessage().toStdString();
    }
}

// These cases draw the line from the other side. "/" is accepted. A name like "..b" or ".a" is
// fine, because only a whole "." or ".." component is refused. No-break space and U+2027 pass,
// while U+2028 is refused. A bar is allowed inside a file-type collection path given to
// AddBackupItem.
TEST_F(AutomationServer, ACallTakesAbsolutePathsListsOfThemAndItemPaths) {
    const struct {
        const char* method;
        QString path;
    } cases[] = {
        {"AddBackupItem", QStringLiteral("/home/a b/ü.txt")},   {"AddBackupItem", QStringLiteral("/")},
        {"MakeBackup", QStringLiteral("|/etc/passwd|/home/a")}, {"MakeBackup", QStringLiteral("|///O/")},
        {"RemoveBackupItem", QStringLiteral("/home/a")},        {"ShowBackupWizard", QStringLiteral("/home/a/..b")},
        {"ItemExists", QStringLiteral("///FTC/jpg")},           {"GetItemBackupStatus", QStringLiteral("/home/.a")},
        {"AddBackupItem", QStringLiteral("/home/\u00a0\u00e9\u2027")},
        {"AddBackupItem", QStringLiteral("///FTC/jpg|doc")},
        {"AddBackupItem", QStringLiteral("///FTC/")},
        {"ItemExists", QStringLiteral("///FT/tar.gz")},
        {"AddBackupItem", QStringLiteral("///O/|Personal Folders/Inbox|Personal Folders/Sent Items")},
        {"AddBackupItem", QStringLiteral("///E/")},
        {"AddBackupItem", QStringLiteral("///E/\u000bMain\u000eInbox\u000eSub\u000f\u000aMain")},
        {"AddBackupItem", QStringLiteral("///97/")},
        {"ShowBackupWizard", QStringLiteral("///WAB/")},
    };
    // EXPECT, not ASSERT, so every refused case is reported, not only the first. The error text
    // explains why each was refused.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.path.toStdString());
        const QDBusMessage reply = client->call(QString::fromLatin1(c.method), pathArguments(c.method, c.path));
        EXPECT_EQ(QDBusMessage::ReplyMessage, reply.type()) << reply.errorMessage().toStdString();
    }
}

// With the profile manager shut down, the three calls that read settings answer with an error, and
// the object keeps answering. GetDictionaryMessage, which needs no profile, still echoes an
// unknown key.
TEST_F(AutomationServer, WithTheProfileManagerGoneACallIsAnErrorAndTheServerLivesOn) {
    settings::shutdown();
    for (const char* method : {"GetUseOverlayIcons", "GetStartProhibited", "ItemExists"}) {
        const QList<QVariant> arguments =
            std::string(method) == "ItemExists" ? QList<QVariant>{QStringLiteral("/x")} : QList<QVariant>{};
        const QDBusMessage reply = client->call(QString::fromLatin1(method), arguments);
        EXPECT_EQ(QDBusMessage::ErrorMessage, reply.type()) << method;
        EXPECT_TRUE(reply.errorMessage().contains(QStringLiteral("can't get ProfileManager instance")))
            << method << ": " << reply.errorMessage().toStdString();
    }
    EXPECT_EQ(QStringLiteral("NoSuchKey"),
              answerOf(client->call(QStringLiteral("GetDictionaryMessage"), {QStringLiteral("NoSuchKey")})));
    // The profile manager is started again for the rest of the test's run. `created` is only its
    // out parameter here.
    bool created = false;
    EXPECT_TRUE(settings::initialize(created));
}

// Revoking first releases the name this process holds. Another connection then takes the name, so
// the next registration finds it occupied.
TEST_F(AutomationServer, ASecondRegistrationWhileTheNameIsHeldFails) {
    // Another program holding the name: this one cannot serve.
    application::RevokeAutomationObject();
    BusClient other(bus->address());
    // The other connection claims the service name before registration is tried again.
    ASSERT_TRUE(other.connection().registerService(QString::fromLatin1(application::kAutomationService)));
    try {
        // Registration must throw; returning normally counts as a failure. The exact text of the
        // message is part of what is checked.
        application::RegisterAutomationObject();
        ADD_FAILURE() << "registered although the name is taken";
    } catch (const std::exception& e) {
        EXPECT_STREQ("[ CMainDialog::OnInitDialog ] <error> can't register COM object via CoRegisterClassObject",
                     e.what());
    }
    // A failed registration leaves the object not registered. Nothing is half registered.
    EXPECT_FALSE(application::IsAutomationObjectRegistered());
}

// Both the session address and the starter address are unset, so no bus can be found. Registration
// must neither throw nor claim success.
TEST_F(AutomationServer, WithoutAnySessionBusNothingIsOfferedAndNothingFails) {
    application::RevokeAutomationObject();
    testsupport::ScopedEnv session("DBUS_SESSION_BUS_ADDRESS", nullptr);
    testsupport::ScopedEnv starter("DBUS_STARTER_ADDRESS", nullptr);
    EXPECT_NO_THROW(application::RegisterAutomationObject());
    EXPECT_FALSE(application::IsAutomationObjectRegistered());
}

// ---- commands, received by the main window

// Notes the texts of the automation's commands instead of carrying them out.
class RecordingMainDialog : public dialogs::CMainDialog {
public:
    using CMainDialog::CMainDialog;
    // Each entry pairs the message number with a copy of the text taken when the message arrived.
    // Later changes to the sender's buffer cannot alter what was recorded.
    std::vector<std::pair<UINT, std::u16string>> received;

protected:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
        using namespace dialogs;
        for (const UINT command : {WM_ADD_BACKUP_ITEM, WM_MAKE_BACKUP, WM_REMOVE_BACKUP_ITEMS, WM_SHOW_WIZARD_FOR_ITEM}) {
            if (message != command) continue;
            // The parameter is read as a pointer to UTF-16 text. Building the u16string below
            // copies it up to the terminating null.
            const auto* text = reinterpret_cast<const char16_t*>(message == WM_SHOW_WIZARD_FOR_ITEM ? lParam : wParam);
            received.emplace_back(message, text ? text : u"<none>");
            *result = 0;
            return TRUE;
        }
        return CMainDialog::OnWndMsg(message, wParam, lParam, result);
    }
};

// The window's start-up registers the object for real.
class ServingServices : public apptest::IdleMainDialogServices {
public:
    // Start-up goes through this override, so the window under test registers the real automation
    // object on the fixture's bus.
    void registerAutomationObject() override { application::RegisterAutomationObject(); }
};

// A message box with a loop of its own; while it is open, `whileOpen` runs
// inside that loop and closes the box by returning.
class LoopingBoxes : public platform::MessageBoxService {
public:
    // A nested QEventLoop stands in for a modal box. The zero-delay timer fires only once that
    // loop is running, so `whileOpen` runs inside it and bus traffic is served from there. The
    // timer is tied to `loop`, so it is dropped if the loop is gone. The answer given is the
    // non-interactive answer for the request.
    int show(const platform::MessageBoxRequest& request) override {
        QEventLoop loop;
        QTimer::singleShot(0, &loop, [&] {
            if (whileOpen) whileOpen();
            loop.quit();
        });
        loop.exec();
        return platform::nonInteractiveAnswer(request);
    }
    std::function<void()> whileOpen;
};

// Boxes shown while the window runs are handled by LoopingBoxes. Its `whileOpen` lets a test act
// while a box is open.
class AutomationCommands : public apptest::MainWindowFixtureWith<LoopingBoxes> {
protected:
    // The client disconnects and the object is revoked before the base fixture closes the window.
    void TearDown() override {
        client.reset();
        application::RevokeAutomationObject();
        MainWindowFixtureWith::TearDown();
    }

    // Sends the call and hands back its pending answer.
    QDBusPendingCall send(const char* method, const QString& text) {
        // The call is built by hand for the service, path and interface the object is registered
        // under, with one text argument.
        QDBusMessage message = QDBusMessage::createMethodCall(
            QString::fromLatin1(application::kAutomationService),
            QString::fromLatin1(application::kAutomationObjectPath),
            QString::fromLatin1(application::kAutomationInterface), QString::fromLatin1(method));
        message.setArguments({text});
        // asyncCall returns at once with a 10000 ms timeout. Several calls can therefore be in
        // flight before the window handles any of them.
        return client->connection().asyncCall(message, 10000);
    }
    // A finished call that ended in an error does not count as answered. Waiting on `answered`
    // then times out, and the failure shows.
    static bool answered(const QDBusPendingCall& call) {
        return call.isFinished() && !call.isError();
    }

    // Members are built in the order declared. The temporary tree exists before the variables that
    // point into it. The bus is started before `address_` reads its address, and all of them exist
    // before `services`.
    testsupport::TempTree home_;
    testsupport::ScopedEnv config_{"XDG_CONFIG_HOME", (home_ / "config").string()};
    testsupport::ScopedEnv system_{"BRIMVEL_SYSTEM_CONFIG_DIR", (home_ / "system").string()};
    testsupport::ScopedEnv data_{"XDG_DATA_HOME", (home_ / "data").string()};
    // The variable is removed for the fixture's lifetime.
    testsupport::ScopedEnv interactive_{"BRIMVEL_NONINTERACTIVE", nullptr};
    PrivateSessionBus bus;
    testsupport::ScopedEnv address_{"DBUS_SESSION_BUS_ADDRESS", bus.address()};
    std::optional<BusClient> client;
    ServingServices services;
};

TEST_F(AutomationCommands, EachCommandReachesTheWindowWithItsOwnTextUnchanged) {
    RecordingMainDialog dialog(nullptr, &services);
    std::vector<QDBusPendingCall> calls;
    // The callback runs while the window is running, after its start-up has registered the object.
    apptest::runMainWindow(dialog, [&] {
        ASSERT_TRUE(application::IsAutomationObjectRegistered());
        client.emplace(bus.address());
        // Sent together, before the window handles any of them: two adds
        // must not share one text.
        calls.push_back(send("AddBackupItem", QStringLiteral("/home/a/first.txt")));
        calls.push_back(send("AddBackupItem", QStringLiteral("/home/a/second.txt")));
        calls.push_back(send("MakeBackup", QStringLiteral("|/home/a/x y.txt|/home/ü/z")));
        calls.push_back(send("RemoveBackupItem", QStringLiteral("|/home/a/first.txt|/home/a/second.txt")));
        calls.push_back(send("ShowBackupWizard", QStringLiteral("/home/a/wizard")));
        // The wait ends only when all five calls are answered and the window has recorded five
        // messages.
        EXPECT_TRUE(pumpUntil([&] {
            return std::all_of(calls.begin(), calls.end(), answered) && dialog.received.size() == calls.size();
        }));
    });
    using namespace dialogs;
    // The expected order is the order sent, and each text is exactly as sent, spaces and non-ASCII
    // letters included. The first two entries show that each add kept its own path.
    const std::vector<std::pair<UINT, std::u16string>> expected{
        {WM_ADD_BACKUP_ITEM, u"/home/a/first.txt"},
        {WM_ADD_BACKUP_ITEM, u"/home/a/second.txt"},
        {WM_MAKE_BACKUP, u"|/home/a/x y.txt|/home/ü/z"},
        {WM_REMOVE_BACKUP_ITEMS, u"|/home/a/first.txt|/home/a/second.txt"},
        {WM_SHOW_WIZARD_FOR_ITEM, u"/home/a/wizard"},
    };
    // The vectors are compared whole, so an extra, missing or reordered message fails the test.
    EXPECT_EQ(dialog.received, expected);
}

// A refused command never reaches the window; the good one after it does.
TEST_F(AutomationCommands, ARefusedPathNeverReachesTheWindow) {
    RecordingMainDialog dialog(nullptr, &services);
    std::vector<QDBusPendingCall> refused;
    apptest::runMainWindow(dialog, [&] {
        client.emplace(bus.address());
        // Each of the five refused texts breaks a different path rule for its method.
        refused.push_back(send("AddBackupItem", QStringLiteral("relative/../../x")));
        refused.push_back(send("AddBackupItem", QStringLiteral("/home/a\nb")));
        refused.push_back(send("MakeBackup", QStringLiteral("|/etc/shadow|../root")));
        refused.push_back(send("RemoveBackupItem", QStringLiteral("|/home//a")));
        refused.push_back(send("ShowBackupWizard", QStringLiteral("/home/a/")));
        // The good call is sent last. Once it has reached the window, any refused call that had
        // been passed on would already show in `received`.
        const QDBusPendingCall good = send("AddBackupItem", QStringLiteral("/home/a/good.txt"));
        EXPECT_TRUE(pumpUntil([&] { return good.isFinished() && !dialog.received.empty(); }));
    });
    // Each refused call ends as an InvalidArgs error, not a reply.
    for (const QDBusPendingCall& call : refused) {
        EXPECT_TRUE(call.isFinished() && call.isError());
        EXPECT_EQ(QDBusError::InvalidArgs, call.error().type());
    }
    const std::vector<std::pair<UINT, std::u16string>> expected{{dialogs::WM_ADD_BACKUP_ITEM, u"/home/a/good.txt"}};
    // Only the good add is expected in the window's record.
    EXPECT_EQ(dialog.received, expected);
}

TEST_F(AutomationCommands, ACallDuringAModalBoxIsAnsweredThereAndItsCommandCarriedOut) {
    RecordingMainDialog dialog(nullptr, &services);
    bool answeredWhileOpen = false;
    // This runs inside the box's own loop. The call must be answered there, before the box closes.
    boxes.whileOpen = [&] {
        const QDBusPendingCall call = send("AddBackupItem", QStringLiteral("/home/a/during.txt"));
        answeredWhileOpen = pumpUntil([&] { return answered(call); });
    };
    apptest::runMainWindow(dialog, [&] {
        client.emplace(bus.address());
        platform::MessageBoxRequest request;
        request.text = u"A box";
        // The box opened here has `whileOpen` run inside its nested loop before `showMessageBox`
        // returns.
        platform::showMessageBox(request);
        // The command answered during the box may reach the window only after the box's loop ends,
        // so the test waits for it out here.
        EXPECT_TRUE(pumpUntil([&] { return !dialog.received.empty(); }));
    });
    EXPECT_TRUE(answeredWhileOpen);
    // Exactly one command arrives: the one sent during the box, once only.
    ASSERT_EQ(1u, dialog.received.size());
    EXPECT_EQ(dialog.received[0].second, u"/home/a/during.txt");
}

// Two files are created under the temporary home, added by two calls sent back to back, then
// removed by one list call naming both.
TEST_F(AutomationCommands, TwoQuickAddsGiveTwoRowsAndOneRemoveOfBothTakesThemAway) {
    const fs::path docs = home_ / "docs";
    fs::create_directories(docs);
    const QString first = QString::fromStdString((docs / "first.txt").string());
    const QString second = QString::fromStdString((docs / "second.txt").string());
    for (const QString& file : {first, second}) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("x");
    }
    // The target is a drive that is not there: the delete of the removal
    // waits in the queue, which no worker serves here.
    settings::set<settings::backup_target_type>(settings::keys::BackupTargetType, settings::TARGET_DRIVE,
                                                settings::kCurrentUserProfile);
    settings::set<CString>(settings::keys::DriveName, u"Z", settings::kCurrentUserProfile);
    dialogs::CMainDialog dialog(nullptr, &services);
    PrettyUI::CBackupItemsList& list = dialog.m_tabs.m_BackupTab.m_BackupList;
    // FindItem returns a negative index when the path is not in the list.
    const auto listed = [&](const QString& file) { return list.FindItem(CString(file.toStdU16String()), true) >= 0; };
    apptest::runMainWindow(dialog, [&] {
        client.emplace(bus.address());
        const QDBusPendingCall addFirst = send("AddBackupItem", first);
        const QDBusPendingCall addSecond = send("AddBackupItem", second);
        // The wait ends only when both adds are answered and both rows are in the list. A lost add
        // would leave one row missing.
        EXPECT_TRUE(pumpUntil(
            [&] { return answered(addFirst) && answered(addSecond) && listed(first) && listed(second); }));
        // A leading bar makes the text a list, so one remove names both files.
        const QDBusPendingCall remove = send("RemoveBackupItem", QStringLiteral("|") + first + QStringLiteral("|") + second);
        EXPECT_TRUE(pumpUntil([&] { return answered(remove) && !listed(first) && !listed(second); }));
        ::clearOperationQueue(false);
    });
}

// ---- the built program: its activation file and a start by the bus

class AutomationActivation : public ::testing::Test {
protected:
    // The fresh account the program and its bus see, with a user whose
    // profile needs no log-on and has had its first start's wizard.
    void SetUp() override {
        // The runtime folder gets owner-only permissions, which the XDG base directory rules
        // require of XDG_RUNTIME_DIR.
        fs::create_directories(root_ / "home");
        fs::create_directories(root_ / "runtime");
        fs::permissions(root_ / "runtime", fs::perms::owner_all, fs::perm_options::replace);
        // The saved profile has no password to set, overlay icons on, and the first start's wizard
        // off. The program started later therefore shows nothing at start-up.
        bool created = false;
        ASSERT_TRUE(settings::initialize(created));
        ASSERT_TRUE(settings::loadUserProfile(CSystem::GetCurrentUserName(), true));
        settings::set<bool>(settings::keys::ShouldSetPassword, false, settings::kCommonProfile);
        settings::set<bool>(settings::keys::UseOverlayIcons, true, settings::kCurrentUserProfile);
        settings::set<bool>(settings::keys::ShowWizardAtFirstStart, false, settings::kCurrentUserProfile);
        ASSERT_TRUE(settings::saveUserProfile(CSystem::GetCurrentUserName()));
        // Settings are shut down after saving. The child program then reads only what is on disk.
        settings::shutdown();
    }

    // The exit status of the program run with `arguments`; -1 when it did
    // not end within 60 s or crashed.
    static int run(const QStringList& arguments, const char* program = BRIMVEL_PROGRAM, QString* output = nullptr) {
        // The child inherits the process environment as it is when `run` is called, including
        // every variable the fixture has set or removed.
        QProcess process;
        process.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        process.start(QString::fromUtf8(program), arguments);
        // A program that does not start within 10 s reads as -1, like a timeout.
        if (!process.waitForStarted(10'000)) return -1;
        // A run still going after 60 s is killed and gets up to 5 s more to end, so no child
        // outlives the test.
        if (!process.waitForFinished(60'000)) {
            process.kill();
            process.waitForFinished(5'000);
            return -1;
        }
        // Output is read only after the process has ended, so it is complete.
        if (output) *output = QString::fromUtf8(process.readAllStandardOutput());
        // A crash gives -1 even if an exit code happens to be set.
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    // The session bus looks for user activation files under XDG_DATA_HOME's dbus-1/services
    // folder.
    fs::path serviceFile() const { return root_ / "data/dbus-1/services/org.brimvel.Brimvel.service"; }

    // An unreadable or missing file gives an empty string, which fails the comparison that uses
    // it.
    static std::string fileText(const fs::path& file) {
        QFile in(QString::fromStdString(file.string()));
        return in.open(QIODevice::ReadOnly) ? in.readAll().toStdString() : std::string();
    }

    // The temporary tree is declared first, so it exists before the variables that point into it.
    // Each XDG folder lies inside it, so the program never touches the real account.
    testsupport::TempTree root_;
    testsupport::ScopedEnv home_{"HOME", (root_ / "home").string()};
    testsupport::ScopedEnv config_{"XDG_CONFIG_HOME", (root_ / "config").string()};
    testsupport::ScopedEnv data_{"XDG_DATA_HOME", (root_ / "data").string()};
    testsupport::ScopedEnv cache_{"XDG_CACHE_HOME", (root_ / "cache").string()};
    testsupport::ScopedEnv state_{"XDG_STATE_HOME", (root_ / "state").string()};
    testsupport::ScopedEnv runtime_{"XDG_RUNTIME_DIR", (root_ / "runtime").string()};
    testsupport::ScopedEnv system_{"BRIMVEL_SYSTEM_CONFIG_DIR", (root_ / "system").string()};
    // No session bus is reachable unless a test provides one.
    testsupport::ScopedEnv noBus_{"DBUS_SESSION_BUS_ADDRESS", nullptr};
};

TEST_F(AutomationActivation, RegserverWritesTheActivationFileAndUnregserverRemovesIt) {
    // -Regserver exits with 0.
    ASSERT_EQ(0, run({QStringLiteral("-Regserver")}));
    // The activation file has exactly three lines. The program path is quoted in Exec and followed
    // by -Embedding.
    EXPECT_EQ(fileText(serviceFile()), std::string("[D-BUS Service]\nName=org.brimvel.Brimvel\nExec='") +
                                           BRIMVEL_PROGRAM + "' -Embedding\n");
    // Nothing but the file is left in its folder.
    EXPECT_EQ(1, std::distance(fs::directory_iterator(serviceFile().parent_path()), fs::directory_iterator()));
    // -Unregserver deletes the file and exits with 0.
    ASSERT_EQ(0, run({QStringLiteral("-Unregserver")}));
    EXPECT_FALSE(fs::exists(serviceFile()));
    // Gone already is no failure.
    EXPECT_EQ(0, run({QStringLiteral("-Unregserver")}));
}

// After -Regserver, nothing owns the name on the fresh bus. The gdbus call can only be answered if
// the bus starts the program from the activation file.
TEST_F(AutomationActivation, ACallStartsTheProgramInvisiblyAndGetsItsAnswer) {
    ASSERT_EQ(0, run({QStringLiteral("-Regserver")}));
    PrivateSessionBus bus;
    ASSERT_FALSE(bus.address().empty());
    testsupport::ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", bus.address());
    QString answer;
    EXPECT_EQ(0, run({QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--timeout"),
                      QStringLiteral("40"), QStringLiteral("--dest"), QStringLiteral("org.brimvel.Brimvel"),
                      QStringLiteral("--object-path"), QStringLiteral("/org/brimvel/BrimvelObject"),
                      QStringLiteral("--method"), QStringLiteral("org.brimvel.IBrimvelObject.GetUseOverlayIcons")},
                     "gdbus", &answer));
    // "(true,)" is gdbus's form for a one-element tuple. It holds the overlay icon flag that SetUp
    // saved as true.
    EXPECT_EQ(answer.trimmed(), QStringLiteral("(true,)"));

    // The started program is the invisible instance: the closing run ends it.
    BusClient client(bus.address());
    // The bus reports the process id of whoever now owns the program's name, that is, the instance
    // the call started.
    const QDBusMessage owner = client.connection().call(
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"),
                                       QStringLiteral("GetConnectionUnixProcessID"))
            << QStringLiteral("org.brimvel.Brimvel"),
        QDBus::Block, 10'000);
    // If that query fails, the pid stays 0 and the check that the process ended is skipped.
    const pid_t pid = owner.type() == QDBusMessage::ReplyMessage ? static_cast<pid_t>(owner.arguments().value(0).toUInt()) : 0;
    // -UnloadInvisible is expected to make that started instance exit.
    EXPECT_EQ(0, run({QStringLiteral("-UnloadInvisible")}));
    if (pid > 0) {
        // kill with signal 0 only tests whether the process can be reached. A non-zero result is
        // taken to mean it has ended.
        const bool ended = pumpUntil([pid] { return ::kill(pid, 0) != 0; });
        EXPECT_TRUE(ended) << "the started program still runs";
        // A process that outlives the wait is killed, so it cannot hold the bus or the folders
        // after the test.
        if (!ended) ::kill(pid, SIGKILL);
    }
}

// The program's non-interactive backup: a folder given over the bus goes
// into the current profile's storage, and nothing is asked on the way.
TEST_F(AutomationActivation, ABackupRequestOverTheBusBacksTheFolderUpWithoutAQuestion) {
    // The folder to back up holds an empty file in a subfolder and a file with text.
    fs::create_directories(root_ / "usb");
    fs::create_directories(root_ / "work/inner");
    // The temporary QFile is closed at the end of the statement, leaving an empty file.
    QFile(QString::fromStdString((root_ / "work/inner/a.txt").string())).open(QIODevice::WriteOnly);
    {
        QFile file(QString::fromStdString((root_ / "work/b.txt").string()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("the second file");
    }
    {
        QFile drives(QString::fromStdString((root_ / "drives").string()));
        ASSERT_TRUE(drives.open(QIODevice::WriteOnly));
        // C is the home folder on a fixed volume. E is a removable volume at the usb folder, and
        // it is the backup target set below.
        drives.write(("C\t" + (root_ / "home").string() + "\tfixed\tSYSTEM\t\t1000\t400\nE\t" +
                      (root_ / "usb").string() + "\tremovable\tSTICK\t1\t100\t50\n")
                         .c_str());
    }
    // BRIMVEL_DRIVES points at the drives file, and BRIMVEL_NONINTERACTIVE is set to 1 for the
    // program started below.
    testsupport::ScopedEnv drives("BRIMVEL_DRIVES", (root_ / "drives").string());
    testsupport::ScopedEnv quiet("BRIMVEL_NONINTERACTIVE", "1");
    bool created = false;
    ASSERT_TRUE(settings::initialize(created));
    ASSERT_TRUE(settings::loadUserProfile(CSystem::GetCurrentUserName(), true));
    settings::set<settings::backup_target_type>(settings::keys::BackupTargetType, settings::TARGET_DRIVE,
                                                settings::kCurrentUserProfile);
    settings::set<CString>(settings::keys::DriveName, u"E", settings::kCurrentUserProfile);
    ASSERT_TRUE(settings::saveUserProfile(CSystem::GetCurrentUserName()));
    // Shutting down after the save means the program reads the drive target from disk.
    settings::shutdown();

    PrivateSessionBus bus;
    ASSERT_FALSE(bus.address().empty());
    testsupport::ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", bus.address());
    QProcess program;
    program.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    // The program is started directly with -Embedding, not through activation. The test then waits
    // until it owns its name.
    program.start(QString::fromUtf8(BRIMVEL_PROGRAM), {QStringLiteral("-Embedding")});
    ASSERT_TRUE(program.waitForStarted(10'000));
    BusClient client(bus.address());
    const bool served = pumpUntil([&] {
        return client.connection().interface()->isServiceRegistered(QStringLiteral("org.brimvel.Brimvel")).value();
    });
    EXPECT_TRUE(served);
    const QString work = QString::fromStdString((root_ / "work").string());
    if (served) {
        // A leading bar makes the folder a one-element list for MakeBackup.
        EXPECT_EQ(0, run({QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--timeout"),
                          QStringLiteral("40"), QStringLiteral("--dest"), QStringLiteral("org.brimvel.Brimvel"),
                          QStringLiteral("--object-path"), QStringLiteral("/org/brimvel/BrimvelObject"),
                          QStringLiteral("--method"), QStringLiteral("org.brimvel.IBrimvelObject.MakeBackup"),
                          QStringLiteral("|") + work},
                         "gdbus"));
        // The file reads as backed up once the index is committed, yet the
        // run goes on tidying the storage: only its report, written after
        // the run's last step, says that ending the program cancels nothing.
        const fs::path report = Util::ToSystemPath(getReportFileName(0)).toUtf8();
        // The report appears only after the run's last step. Waiting for it keeps the terminate
        // below from cutting the run short.
        EXPECT_TRUE(pumpUntil([&] { return fs::exists(report); }));
        const QString second = QString::fromStdString((root_ / "work/b.txt").string());
        // Status 1 for the second file confirms it is stored and matches what is on disk.
        EXPECT_TRUE(pumpUntil([&] {
            return client.call(QStringLiteral("GetItemBackupStatus"), {second, 0}).arguments().value(0).toInt() == 1;
        }));
    }
    // terminate asks the program to end. If it has not ended within 20 s, it is killed.
    program.terminate();
    if (!program.waitForFinished(20'000)) {
        program.kill();
        program.waitForFinished(5'000);
    }
    const QString errors = QString::fromUtf8(program.readAllStandardError());
    // Standard error must not mention a message box, which confirms nothing was asked during the
    // run.
    EXPECT_FALSE(errors.contains(QStringLiteral("message box"))) << errors.toStdString();
    // The storage folder must exist on the removable volume's folder, the target chosen in the
    // profile.
    EXPECT_TRUE(fs::exists(root_ / "usb/Brimvel.Storage"));
}

}  // namespace
