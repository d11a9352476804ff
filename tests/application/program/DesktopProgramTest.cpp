// The built program on a desktop of the test's own: an X server (Xvfb), the
// user's bus at its standard place ($XDG_RUNTIME_DIR/bus, no address in the
// environment) with a tray host on it, and logind on a system bus of its
// own. A person clicks with xdotool; the desktop ends the program with a
// signal, or with logind's shutdown signal and later SIGKILL.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QRegularExpression>
#include <QStandardPaths>
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "LegacyStorageWriter.h"
#include "application/PrivateSessionBus.h"
#include "application/automation/BrimvelObject.h"
#include "backup/BackupItem.h"
#include "backup/BackupStorageInfo.h"
#include "backup/FileStorageIndex.h"
#include "backup/StorableItemFactory.h"
#include "devices/StoragePath.h"
#include "express/ExpressRecords.h"
#include "express/MessageMap.h"
#include "filesystem/FileSystemItems.h"
#include "platform/shell/IconProvider.h"
#include "platform_gui/gdi/CDC.h"
#include "platform_gui/gdi/DictionaryFonts.h"
#include "platform_gui/gdi/ImageList.h"
#include "platform_gui/resources/IconService.h"
#include "settings/Settings.h"
#include "settings/SettingsEnums.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsTools.h"
#include "shared/OEFolderPath.h"
#include "shared/UserAccounts.h"
#include "support/DbusDaemon.h"
#include "support/FakeWindowManager.h"
#include "support/OlderMailStorage.h"
#include "support/TestEnvironment.h"
#include "support/expressmail/ExpressMailSim.h"
#include "xml/LangDictionary.h"

namespace {

namespace fs = std::filesystem;

// Where the backup list's third row, the folder the test adds after the two
// of a new profile, has its check mark, from the main window's top left
// corner.
constexpr int kWorkCheckX = 45;
constexpr int kWorkCheckY = 156;
// The close box at the right end of the tab strip.
constexpr int kCloseBoxX = 496;
constexpr int kCloseBoxY = 67;
// A message box's close box.
constexpr int kBoxCloseX = 466;
constexpr int kBoxCloseY = 63;
// The main window's Wizard button, bottom left, and the wizard's Help button.
constexpr int kWizardButtonX = 40;
constexpr int kWizardButtonY = 388;
constexpr int kWizardHelpX = 46;
constexpr int kWizardHelpY = 360;
// The wizard's close button, right of its Help button.
constexpr int kWizardCloseX = 102;
constexpr int kWizardCloseY = 360;
// The top edge of the selected first tab: the strip's first row, from the
// tab's left; the edge runs on 28 pixels past the caption's width.
constexpr int kTabTopY = 52;
constexpr int kTabLeftX = 6;
constexpr int kTabBeyondCaption = 28;
constexpr uint32_t kTabOutline = 0x9E9E9E;
// The restore tab's caption.
constexpr int kRestoreTabX = 110;
constexpr int kTabCaptionY = 60;
// The restore page's first row's text and its check mark, from the main
// window's top left corner.
constexpr int kRestoreRowX = 70;
constexpr int kRestoreRowY = 114;
constexpr int kRestoreCheckX = 45;
// A check box's check mark.
constexpr uint32_t kCheckMarkGreen = 0x2F8A3C;
// The main window's Start button, and the mail folder chooser's OK button.
constexpr int kStartX = 449;
constexpr int kStartY = 388;
constexpr int kChooserOkX = 140;
constexpr int kChooserOkY = 287;
// A place on the main window's background, above the tabs.
constexpr int kBackgroundX = 260;
constexpr int kBackgroundY = 25;
// The wizard's Next button, and the Documents tick of its first step.
constexpr int kWizardNextX = 555;
constexpr int kWizardNextY = 354;
constexpr int kWizardDocumentsX = 166;
constexpr int kWizardDocumentsY = 113;
// The storage location chooser: its Network share button, its folder box and
// its OK button.
constexpr int kStorageShareX = 28;
constexpr int kStorageShareY = 152;
constexpr int kStorageFolderX = 215;
constexpr int kStorageFolderY = 177;
constexpr int kStorageOkX = 285;
constexpr int kStorageOkY = 342;
// The settings tab's caption, and the inside of the destination page's
// folder box, where its text is drawn.
constexpr int kSettingsTabX = 183;
constexpr QRect kDestinationFolderText{175, 214, 165, 14};
// The general backup page's button that opens the file types dialog.
constexpr int kFileTypesX = 370;
constexpr int kFileTypesY = 211;

bool pumpUntil(const std::function<bool()>& done, int bound = 20'000) {
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < bound) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// The output of an X client run on `display`.
QString runOn(const QString& display, const QString& program, const QStringList& arguments) {
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    tool.setProcessEnvironment(environment);
    tool.start(program, arguments);
    if (!tool.waitForFinished(10'000)) tool.kill();
    return QString::fromLatin1(tool.readAllStandardOutput());
}

// A private X server on a free display, ended with the object.
class XServer {
public:
    XServer() { begin(); }
    // Starts the server again when it went away under a loaded machine.
    void restart() {
        stop();
        display_.clear();
        begin();
    }
    bool running() const { return server_.state() == QProcess::Running; }
    ~XServer() { stop(); }
    // Empty when the server did not start.
    const QString& display() const { return display_; }

private:
    void begin() {
        // Another server starting on this machine at the same moment can take
        // the display away between its announcement and the first client.
        for (int attempt = 0; attempt < 3 && display_.isEmpty(); ++attempt) {
            if (attempt > 0) stop();
            server_.start(QStringLiteral("Xvfb"),
                          // -noreset: the server would otherwise reset when the check's
                          // client leaves, and refuse the program's connection meanwhile.
                          {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-noreset"),
                           QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-screen"),
                           QStringLiteral("0"), QStringLiteral("800x600x24")});
            if (!server_.waitForStarted(10'000)) continue;
            pumpUntil([this] { return server_.canReadLine() || server_.state() != QProcess::Running; }, 10'000);
            const QString number = QString::fromLatin1(server_.readLine()).trimmed();
            if (!number.isEmpty() && running() && reachable(QStringLiteral(":") + number))
                display_ = QStringLiteral(":") + number;
        }
    }
    // Whether a client reaches this server there (its own screen size, so
    // not another server's).
    static bool reachable(const QString& display) {
        QProcess client;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), display);
        client.setProcessEnvironment(environment);
        client.start(QStringLiteral("xdotool"), {QStringLiteral("getdisplaygeometry")});
        return client.waitForFinished(10'000) && client.exitStatus() == QProcess::NormalExit &&
               client.exitCode() == 0 && client.readAllStandardOutput().trimmed() == "800 600";
    }
    void stop() {
        server_.terminate();
        if (!server_.waitForFinished(5'000)) server_.kill();
        server_.waitForFinished(5'000);
    }

    QProcess server_;
    QString display_;
};

QString replyXml(const char* body) {
    return QString::fromLatin1(body);
}

// The tray host as Qt looks for it: a StatusNotifierWatcher that says a host
// is there and notes the item that registers.
class TrayHost final : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override {
        return replyXml(
            "<interface name=\"org.kde.StatusNotifierWatcher\">"
            "<method name=\"RegisterStatusNotifierItem\"><arg type=\"s\" direction=\"in\"/></method>"
            "<property name=\"IsStatusNotifierHostRegistered\" type=\"b\" access=\"read\"/>"
            "<property name=\"ProtocolVersion\" type=\"i\" access=\"read\"/>"
            "<property name=\"RegisteredStatusNotifierItems\" type=\"as\" access=\"read\"/>"
            "</interface>");
    }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() == QStringLiteral("RegisterStatusNotifierItem")) {
            item = message.arguments().value(0).toString();
            return connection.send(message.createReply());
        }
        if (message.member() == QStringLiteral("Get")) {
            const QString name = message.arguments().value(1).toString();
            return connection.send(message.createReply(QVariant::fromValue(QDBusVariant(property(name)))));
        }
        if (message.member() == QStringLiteral("GetAll")) {
            QVariantMap all;
            for (const char* name :
                 {"IsStatusNotifierHostRegistered", "ProtocolVersion", "RegisteredStatusNotifierItems"})
                all.insert(QString::fromLatin1(name), property(QString::fromLatin1(name)));
            return connection.send(message.createReply(all));
        }
        return false;
    }

    // The service name of the registered item; empty until one registered.
    QString item;

private:
    QVariant property(const QString& name) const {
        if (name == QStringLiteral("IsStatusNotifierHostRegistered")) return true;
        if (name == QStringLiteral("ProtocolVersion")) return 0;
        return item.isEmpty() ? QStringList() : QStringList{item};
    }
};

// logind as the program meets it: a delay inhibitor, whose other end tells
// when the program has let go of it, and the shutdown signal.
class Logind final : public QDBusVirtualObject {
public:
    ~Logind() override {
        if (inhibitor_ >= 0) ::close(inhibitor_);
    }
    QString introspect(const QString&) const override {
        return replyXml(
            "<interface name=\"org.freedesktop.login1.Manager\">"
            "<method name=\"Inhibit\"><arg type=\"s\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/>"
            "<arg type=\"s\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/>"
            "<arg type=\"h\" direction=\"out\"/></method>"
            "<signal name=\"PrepareForShutdown\"><arg type=\"b\"/></signal>"
            "</interface>");
    }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() != QStringLiteral("Inhibit")) return false;
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) return false;
        inhibitor_ = ends[0];
        const bool sent = connection.send(message.createReply(QVariant::fromValue(QDBusUnixFileDescriptor(ends[1]))));
        ::close(ends[1]);
        return sent;
    }
    bool inhibited() const { return inhibitor_ >= 0; }
    // Whether every holder of the inhibitor has let go of it.
    bool released() const {
        pollfd end{inhibitor_, POLLIN, 0};
        return ::poll(&end, 1, 0) == 1 && (end.revents & POLLHUP);
    }

private:
    int inhibitor_ = -1;
};

class DesktopProgram : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(x_.display().isEmpty()) << "Xvfb did not start";
        ASSERT_FALSE(userBus_.address().empty()) << "dbus-daemon did not start";
        ASSERT_FALSE(systemBus_.address().empty()) << "dbus-daemon did not start";
        fs::create_directories(root_ / "work");
        root_.write("drives", "C\t" + (root_ / "home").string() + "\tfixed\tSYSTEM\t\t1000\t400\n");
        // A user whose profile needs no log-on, with one folder in the
        // backup list, checked.
        bool created = false;
        ASSERT_TRUE(settings::initialize(created));
        ASSERT_TRUE(settings::loadUserProfile(CSystem::GetCurrentUserName(), true));
        settings::set<bool>(settings::keys::ShouldSetPassword, false, settings::kCommonProfile);
        settings::set<bool>(settings::keys::ShowWizardAtFirstStart, false, settings::kCurrentUserProfile);
        settings::tools::SaveBackupList({{root_.at("work"), true, 0}});
        ASSERT_TRUE(settings::saveUserProfile(CSystem::GetCurrentUserName()));
        settings::shutdown();

        hostBus_ =
            QDBusConnection::connectToBus(QString::fromStdString(userBus_.address()), QStringLiteral("tray-host"));
        ASSERT_TRUE(hostBus_.registerVirtualObject(QStringLiteral("/StatusNotifierWatcher"), &trayHost_));
        ASSERT_TRUE(hostBus_.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));
        logindBus_ =
            QDBusConnection::connectToBus(QString::fromStdString(systemBus_.address()), QStringLiteral("logind"));
        ASSERT_TRUE(logindBus_.registerVirtualObject(QStringLiteral("/org/freedesktop/login1"), &logind_));
        ASSERT_TRUE(logindBus_.registerService(QStringLiteral("org.freedesktop.login1")));
    }
    void TearDown() override {
        if (program_.state() != QProcess::NotRunning) {
            program_.kill();
            program_.waitForFinished(5'000);
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("tray-host"));
        QDBusConnection::disconnectFromBus(QStringLiteral("logind"));
    }

    // Starts the program and waits until its main window is shown; once more
    // on a new X server when the server went away before the window showed.
    void start() {
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (attempt > 0) x_.restart();
            ASSERT_FALSE(x_.display().isEmpty()) << "Xvfb did not start";
            ASSERT_NO_FATAL_FAILURE(launch());
            pumpUntil(
                [this] { return program_.state() == QProcess::NotRunning || !(window_ = mainWindow()).isEmpty(); },
                60'000);
            if (!window_.isEmpty() || x_.running()) break;
            program_.waitForFinished(5'000);
        }
        ASSERT_FALSE(window_.isEmpty()) << program_.readAllStandardError().toStdString();
    }

    void launch() {
        window_.clear();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "SESSION_MANAGER", "XDG_CURRENT_DESKTOP",
                                 "DESKTOP_SESSION", "DBUS_SESSION_BUS_ADDRESS", "DBUS_STARTER_ADDRESS"})
            environment.remove(QString::fromLatin1(name));
        environment.insert(QStringLiteral("DISPLAY"), x_.display());
        environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), QString::fromStdString(systemBus_.address()));
        environment.insert(QStringLiteral("BRIMVEL_DRIVES"), QString::fromStdString((root_ / "drives").string()));
        if (!programPath_.isEmpty()) environment.insert(QStringLiteral("PATH"), programPath_);
        program_.setProcessEnvironment(environment);
        program_.start(programFile_, {});
        ASSERT_TRUE(program_.waitForStarted(10'000));
    }

    // The program's windows that are shown.
    QStringList shownWindows() {
        return xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                        QString::number(program_.processId())})
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // The shown window of the main window's size; empty: none.
    QString mainWindow() {
        for (const QString& window : shownWindows()) {
            if (xdotool({QStringLiteral("getwindowgeometry"), window}).contains(QStringLiteral("517x408")))
                return window;
        }
        return {};
    }

    bool windowShown() { return shownWindows().contains(window_); }

    // A window's place on the screen.
    QRect geometry(const QString& window) {
        QMap<QString, int> values;
        const QString shell = xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window});
        for (const QString& line : shell.split(QLatin1Char('\n')))
            values.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1).toInt());
        return QRect(values.value(QStringLiteral("X")), values.value(QStringLiteral("Y")),
                     values.value(QStringLiteral("WIDTH")), values.value(QStringLiteral("HEIGHT")));
    }

    // The top left corner of the picture's opaque pixels in the window.
    static std::optional<std::pair<int, int>> findPicture(const std::vector<std::vector<uint32_t>>& rows,
                                                          const platform::IconImage& picture) {
        std::vector<std::tuple<int, int, uint32_t>> opaque;
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x) {
                const uint32_t pixel = picture.argb[static_cast<size_t>(y * picture.width + x)];
                if (pixel >> 24 == 0xFF) opaque.emplace_back(x, y, pixel & 0xFFFFFF);
            }
        if (opaque.empty()) return std::nullopt;
        for (int top = 0; top + picture.height <= static_cast<int>(rows.size()); ++top)
            for (int left = 0; left + picture.width <= static_cast<int>(rows[top].size()); ++left) {
                const bool all = std::all_of(opaque.begin(), opaque.end(), [&](const auto& pixel) {
                    const auto& [x, y, colour] = pixel;
                    return rows[top + y][left + x] == colour;
                });
                if (all) return std::pair{left, top};
            }
        return std::nullopt;
    }

    // The check marks in the picture: each has one run of three pixels of
    // its darkest green, at its foot.
    static int checkMarks(const std::vector<std::vector<uint32_t>>& rows) {
        int marks = 0;
        for (const std::vector<uint32_t>& row : rows)
            for (size_t x = 0; x + 2 < row.size(); ++x)
                if (row[x] == kCheckMarkGreen && row[x + 1] == kCheckMarkGreen && row[x + 2] == kCheckMarkGreen)
                    ++marks;
        return marks;
    }

    // Whether the restore list shows its first row: the row's name beside
    // the check box draws many shades where the empty list has its
    // background and a column line.
    static bool restoreRowShown(const std::vector<std::vector<uint32_t>>& rows) {
        if (rows.size() <= kRestoreRowY) return false;
        const std::vector<uint32_t>& row = rows[kRestoreRowY];
        const auto from = row.begin() + std::min<size_t>(kRestoreCheckX, row.size());
        const std::set<uint32_t> shades(from, from + std::min<ptrdiff_t>(200, row.end() - from));
        return shades.size() > 8;
    }

    // The main window's pixels as 0xRRGGBB, row by row (xwd's picture of a
    // 24-bit screen: a header of 32-bit big-endian fields, the window's name,
    // the colour map, then 32-bit pixels in the picture's byte order).
    std::vector<std::vector<uint32_t>> windowPixels() {
        QProcess tool;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), x_.display());
        tool.setProcessEnvironment(environment);
        tool.start(QStringLiteral("xwd"), {QStringLiteral("-silent"), QStringLiteral("-id"), window_});
        if (!tool.waitForFinished(10'000)) tool.kill();
        const QByteArray picture = tool.readAllStandardOutput();
        const auto field = [&](int index) {
            const auto* at = reinterpret_cast<const uchar*>(picture.constData()) + 4 * index;
            return uint32_t{at[0]} << 24 | uint32_t{at[1]} << 16 | uint32_t{at[2]} << 8 | at[3];
        };
        std::vector<std::vector<uint32_t>> rows;
        if (picture.size() < 100 || field(11) != 32) return rows;
        const uint32_t headerSize = field(0), width = field(4), height = field(5), msbFirst = field(7);
        const uint32_t bytesPerLine = field(12), colours = field(19);
        const qsizetype start = headerSize + 12 * qsizetype{colours};
        if (picture.size() < start + qsizetype{bytesPerLine} * height) return rows;
        for (uint32_t y = 0; y < height; ++y) {
            std::vector<uint32_t>& row = rows.emplace_back();
            for (uint32_t x = 0; x < width; ++x) {
                const auto* p = reinterpret_cast<const uchar*>(picture.constData()) + start + y * bytesPerLine + 4 * x;
                const uint32_t pixel = msbFirst
                                           ? (uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3])
                                           : (uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0]);
                row.push_back(pixel & 0xFFFFFF);
            }
        }
        return rows;
    }

    // A program that has ended has no process id, and a signal to 0 goes to
    // the test's own process group: it would stop or end the test itself.
    void signalProgram(int number) {
        const auto pid = static_cast<pid_t>(program_.processId());
        ASSERT_GT(pid, 0) << "the program ended before its signal";
        ::kill(pid, number);
    }

    QString xdotool(const QStringList& arguments) {
        QProcess tool;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), x_.display());
        tool.setProcessEnvironment(environment);
        tool.start(QStringLiteral("xdotool"), arguments);
        if (!tool.waitForFinished(10'000)) tool.kill();
        return QString::fromLatin1(tool.readAllStandardOutput());
    }

    void click(int x, int y) {
        xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window_, QString::number(x),
                 QString::number(y), QStringLiteral("click"), QStringLiteral("1")});
    }

    // Clicks the box at (x, y) of window_ and types `text` into it once the
    // window has the keyboard. Without a window manager the program gives
    // its window the keyboard when it takes the click, after xdotool has
    // gone on: keys typed before go to the window that had it.
    void typeInBox(int x, int y, const QString& text) {
        click(x, y);
        ASSERT_TRUE(pumpUntil([&] { return xdotool({QStringLiteral("getwindowfocus")}).trimmed() == window_; }))
            << "the window did not take the keyboard";
        xdotool({QStringLiteral("type"), text});
    }

    // The program's shown window of that size; empty: none.
    QString shownOfSize(const char* size) {
        for (const QString& window : shownWindows())
            if (xdotool({QStringLiteral("getwindowgeometry"), window}).contains(QLatin1String(size))) return window;
        return {};
    }

    // Clicks at the place of `window` until `done`, and not once more.
    bool clickUntil(const QString& window, int x, int y, const std::function<bool()>& done) {
        const QString before = std::exchange(window_, window);
        bool reached = false;
        QElapsedTimer waited;
        waited.start();
        while (!reached && waited.elapsed() < 30'000) {
            click(x, y);
            reached = pumpUntil(done, 1'000);
        }
        window_ = before;
        return reached;
    }

    // Chooses `folder` as a share's folder in the storage location chooser
    // and clicks its OK until it is gone.
    void chooseShareFolder(const QString& chooser, const fs::path& folder) {
        const QString before = std::exchange(window_, chooser);
        click(kStorageShareX, kStorageShareY);
        ASSERT_NO_FATAL_FAILURE(typeInBox(kStorageFolderX, kStorageFolderY, QString::fromStdString(folder.string())));
        const bool closed =
            clickUntil(chooser, kStorageOkX, kStorageOkY, [&] { return !shownWindows().contains(chooser); });
        window_ = before;
        ASSERT_TRUE(closed) << "the chooser stayed";
    }

    // The signal or the shutdown comes another way than the click: two
    // calls answered on the UI thread let its loop take the click first.
    void clickWorkCheckMark() {
        click(kWorkCheckX, kWorkCheckY);
        apptest::BusClient client(userBus_.address());
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(QDBusMessage::ReplyMessage, client.call(QStringLiteral("GetUseOverlayIcons")).type());
    }

    // The exit status once the program ended within `bound`; -1 when it did
    // not, or a signal ended it.
    int ended(int bound) {
        pumpUntil([this] { return program_.state() == QProcess::NotRunning; }, bound);
        if (program_.state() != QProcess::NotRunning) return -1;
        return program_.exitStatus() == QProcess::NormalExit ? program_.exitCode() : -1;
    }

    // Whether the program's standard error told the dictionary text of `key`
    // within a minute; what it said is added to `said`.
    bool told(const char16_t* key, QByteArray& said) {
        const QByteArray text = CLangDictionary::Translate(key).toUtf8().c_str();
        return pumpUntil(
            [&] {
                said += program_.readAllStandardError();
                return said.contains(text);
            },
            60'000);
    }

    // The removable drive E (root_/usb) as the profile's target; `more` sets
    // what else the test's profile needs before it is saved.
    void targetRemovableDrive(const std::function<void()>& more = {}) {
        root_.write("drives", "C\t" + (root_ / "home").string() + "\tfixed\tSYSTEM\t\t1000\t400\n" + "E\t" +
                                  (root_ / "usb").string() + "\tremovable\tSTICK\t1\t100\t50\n");
        bool created = false;
        ASSERT_TRUE(settings::initialize(created));
        ASSERT_TRUE(settings::loadUserProfile(CSystem::GetCurrentUserName(), false));
        settings::set<settings::backup_target_type>(settings::keys::BackupTargetType, settings::TARGET_DRIVE,
                                                    settings::kCurrentUserProfile);
        settings::set<CString>(settings::keys::DriveName, u"E", settings::kCurrentUserProfile);
        if (more) more();
        ASSERT_TRUE(settings::saveUserProfile(CSystem::GetCurrentUserName()));
        settings::shutdown();
    }

    // "Back up now" of `paths` over the program's bus, as the file manager asks.
    void backUpOverTheBus(const QString& paths) {
        apptest::BusClient client(userBus_.address());
        const QDBusMessage answer = client.call(QStringLiteral("MakeBackup"), {paths});
        ASSERT_EQ(QDBusMessage::ReplyMessage, answer.type()) << answer.errorMessage().toStdString();
    }

    // The storage folder on the removable drive.
    fs::path storageRoot() const { return root_ / "usb" / CString(kStorageRootFolder).toUtf8(); }

    // Clicks the restore tab until its page shows: the tab strip takes the
    // click only once a run has ended.
    void openRestorePage() {
        const auto shown = [&] {
            const std::vector<std::vector<uint32_t>> rows = windowPixels();
            return rows.size() > kTabTopY && rows[kTabTopY].size() > kRestoreTabX &&
                   rows[kTabTopY][kRestoreTabX] == kTabOutline;
        };
        ASSERT_TRUE(pumpUntil(
            [&] {
                click(kRestoreTabX, kTabCaptionY);
                return pumpUntil(shown, 1'000);
            },
            60'000))
            << "the restore page did not show";
    }

    // The window the program shows besides window_, once one shows; empty
    // when none did.
    QString otherWindow() {
        QString other;
        pumpUntil([&] {
            for (const QString& window : shownWindows())
                if (window != window_) other = window;
            return !other.isEmpty();
        });
        return other;
    }

    // Starts the program with the conversion of the older storage agreed
    // to, opens the restore page and double clicks the row that shows the
    // mail icon; the folder chooser that opens is then window_.
    void openOlderStoragesMailFolders() {
        root_.write("script", "MsgDetectedOldFormatStorage=Yes\n");
        const testsupport::ScopedEnv script{"BRIMVEL_MSGBOX_SCRIPT", (root_ / "script").string()};
        ASSERT_NO_FATAL_FAILURE(start());
        click(kRestoreTabX, kTabCaptionY);
        // The mail icon as the list shows it: in its small size.
        platform::gui::IconService icons;
        CImageList small;
        ASSERT_TRUE(small.Create(16, 16, ILC_COLOR32 | ILC_MASK, 1, 1));
        ASSERT_EQ(0, small.Add(icons.programIcon(4473)));
        platform::IconImage mailIcon;
        ASSERT_TRUE(platform::iconImage(small.ExtractIcon(0), mailIcon));
        // The storage is converted and read before the row shows; the
        // backup page, until the page has changed, may show a mail row too.
        std::optional<std::pair<int, int>> icon;
        pumpUntil(
            [&] {
                const std::vector<std::vector<uint32_t>> rows = windowPixels();
                return rows.size() > kTabTopY && rows[kTabTopY].size() > kRestoreTabX &&
                       rows[kTabTopY][kRestoreTabX] == kTabOutline && (icon = findPicture(rows, mailIcon)).has_value();
            },
            30'000);
        ASSERT_TRUE(icon) << "no row with the mail icon";
        xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window_, QString::number(icon->first + 60),
                 QString::number(icon->second + 8), QStringLiteral("click"), QStringLiteral("--repeat"),
                 QStringLiteral("2"), QStringLiteral("1")});
        const QString chooser = otherWindow();
        ASSERT_FALSE(chooser.isEmpty()) << "no folder chooser";
        window_ = chooser;
    }

    // A window's place on the screen as the X server has it (xdotool's
    // position of a window that a window manager framed is off by the
    // frame's).
    QRect screenPlace(const QString& window) {
        QMap<QString, int> values;
        const QString info = runOn(x_.display(), QStringLiteral("xwininfo"), {QStringLiteral("-id"), window});
        for (const QString& line : info.split(QLatin1Char('\n')))
            values.insert(line.section(QLatin1Char(':'), 0, 0).trimmed(),
                          line.section(QLatin1Char(':'), 1).trimmed().toInt());
        return QRect(values.value(QStringLiteral("Absolute upper-left X")),
                     values.value(QStringLiteral("Absolute upper-left Y")), values.value(QStringLiteral("Width")),
                     values.value(QStringLiteral("Height")));
    }

    // Clicks `window` at a place of its own that `over` does not cover.
    void clickOutside(const QString& window, const QString& over) {
        const QRect at = screenPlace(window);
        const QRect covered = screenPlace(over);
        // The tab strip's first tab, the top band, the top row of the
        // window's shape (the wizard covers all else).
        const QPoint places[] = {{20, kTabCaptionY}, {kBackgroundX, kBackgroundY}, {kBackgroundX, 3}};
        for (const QPoint& place : places) {
            if (covered.contains(at.topLeft() + place)) continue;
            xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(place.x()),
                     QString::number(place.y()), QStringLiteral("click"), QStringLiteral("1")});
            return;
        }
        ADD_FAILURE() << "no place of the window to click";
    }

    // Opens the settings tab, its general backup page and there the file
    // types dialog.
    void openSettingsFileTypes() {
        click(kSettingsTabX, kTabCaptionY);
        // The button takes the click once the page shows.
        pumpUntil([&] {
            click(kFileTypesX, kFileTypesY);
            return pumpUntil([&] { return shownWindows().size() > 1; }, 1'000);
        });
    }

    // Whether the backup list in the profile file has the folder checked.
    bool storedChecked() const {
        bool created = false;
        EXPECT_TRUE(settings::initialize(created));
        EXPECT_TRUE(settings::loadUserProfile(CSystem::GetCurrentUserName(), false));
        std::list<settings::tools::BackupListEntry> list;
        settings::tools::LoadBackupList(list, settings::kCurrentUserProfile);
        settings::shutdown();
        const auto work = std::find_if(list.begin(), list.end(),
                                       [this](const auto& entry) { return entry.path == root_.at("work"); });
        EXPECT_NE(list.end(), work);
        return work != list.end() && work->checked;
    }

    testsupport::TempTree root_;
    testsupport::ScopedEnv home_{"HOME", (root_ / "home").string()};
    testsupport::ScopedEnv config_{"XDG_CONFIG_HOME", (root_ / "config").string()};
    testsupport::ScopedEnv data_{"XDG_DATA_HOME", (root_ / "data").string()};
    testsupport::ScopedEnv cache_{"XDG_CACHE_HOME", (root_ / "cache").string()};
    testsupport::ScopedEnv state_{"XDG_STATE_HOME", (root_ / "state").string()};
    testsupport::ScopedEnv runtime_{"XDG_RUNTIME_DIR", [this] {
                                        fs::create_directories(root_ / "runtime");
                                        fs::permissions(root_ / "runtime", fs::perms::owner_all,
                                                        fs::perm_options::replace);
                                        return (root_ / "runtime").string();
                                    }()};
    testsupport::ScopedEnv system_{"BRIMVEL_SYSTEM_CONFIG_DIR", (root_ / "system").string()};
    XServer x_;
    testsupport::DbusDaemon userBus_{{"--session", "--address=unix:path=" + (root_ / "runtime/bus").string()}};
    testsupport::DbusDaemon systemBus_{{"--session", "--address=unix:tmpdir=/tmp"}};
    TrayHost trayHost_;
    Logind logind_;
    QDBusConnection hostBus_{QString()};
    QDBusConnection logindBus_{QString()};
    QProcess program_;
    QString window_;
    // The program's PATH when not empty.
    QString programPath_;
    // The program started.
    QString programFile_ = QString::fromUtf8(BRIMVEL_PROGRAM);
};

TEST_F(DesktopProgram, ASignalAfterAClickedCheckMarkSavesItAndEndsWithZero) {
    // Each click turns the mark over.
    const struct {
        int number;
        bool checked;
    } cases[] = {{SIGTERM, false}, {SIGHUP, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        ASSERT_NO_FATAL_FAILURE(start());
        clickWorkCheckMark();
        signalProgram(c.number);
        EXPECT_EQ(0, ended(10'000)) << program_.readAllStandardError().toStdString();
        EXPECT_EQ(c.checked, storedChecked());
    }
}

// A signal while a window of the program's own is open over the main
// window: the window ends as a cancel, the click before it is saved, and the
// program ends the usual way.
TEST_F(DesktopProgram, ASignalWithAQuestionOrTheWizardOpenEndsItSavesAndEndsWithZero) {
    // The questions are shown to a person, not answered on stderr.
    testsupport::ScopedEnv interactive{"BRIMVEL_NONINTERACTIVE", nullptr};
    testsupport::ScopedEnv script{"BRIMVEL_MSGBOX_SCRIPT", nullptr};
    const struct {
        const char* name;
        int x;
        int y;
    } cases[] = {
        // The target, drive D, is absent: the run asks for it, Retry or
        // Cancel, and waits for the answer.
        {"a run's question", kStartX, kStartY},
        {"the wizard", kWizardButtonX, kWizardButtonY},
    };
    bool created = false;
    ASSERT_TRUE(settings::initialize(created));
    ASSERT_TRUE(settings::loadUserProfile(CSystem::GetCurrentUserName(), false));
    settings::set<settings::backup_target_type>(settings::keys::BackupTargetType, settings::TARGET_DRIVE,
                                                settings::kCurrentUserProfile);
    settings::set<CString>(settings::keys::DriveName, u"D", settings::kCurrentUserProfile);
    // A second folder keeps the run's list from being empty once the first
    // is unchecked.
    fs::create_directories(root_ / "yard");
    settings::tools::SaveBackupList({{root_.at("work"), true, 0}, {root_.at("yard"), true, 0}});
    ASSERT_TRUE(settings::saveUserProfile(CSystem::GetCurrentUserName()));
    settings::shutdown();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(start());
        clickWorkCheckMark();
        click(c.x, c.y);
        ASSERT_FALSE(otherWindow().isEmpty()) << "nothing opened";
        signalProgram(SIGTERM);
        EXPECT_EQ(0, ended(10'000)) << program_.readAllStandardError().toStdString();
        EXPECT_FALSE(storedChecked());
        // The next case starts from a program ended and the mark checked
        // again.
        if (program_.state() != QProcess::NotRunning) {
            program_.kill();
            program_.waitForFinished(5'000);
        }
        bool again = false;
        ASSERT_TRUE(settings::initialize(again));
        ASSERT_TRUE(settings::loadUserProfile(CSystem::GetCurrentUserName(), false));
        settings::tools::SaveBackupList({{root_.at("work"), true, 0}, {root_.at("yard"), true, 0}});
        ASSERT_TRUE(settings::saveUserProfile(CSystem::GetCurrentUserName()));
        settings::shutdown();
    }
}

// A signal while the log-on asks for the password ends the program through
// its end, which empties the program's temporary folder, and with 0.
TEST_F(DesktopProgram, ASignalAtTheLogOnEndsThroughTheProgramsEndWithZero) {
    // The log-on is shown to a person.
    testsupport::ScopedEnv interactive{"BRIMVEL_NONINTERACTIVE", nullptr};
    bool created = false;
    ASSERT_TRUE(settings::initialize(created));
    ASSERT_TRUE(settings::loadUserProfile(CSystem::GetCurrentUserName(), false));
    settings::set<bool>(settings::keys::ShouldSetPassword, true, settings::kCommonProfile);
    ASSERT_TRUE(settings::saveUserProfile(CSystem::GetCurrentUserName()));
    settings::shutdown();
    const fs::path temporary = root_ / "cache" / "brimvel" / "tmp" / "brimvel";
    fs::create_directories(temporary);
    root_.write("cache/brimvel/tmp/brimvel/left", "from an earlier run");
    ASSERT_NO_FATAL_FAILURE(launch());
    // The splash shows first and goes before the log-on shows.
    const auto logOnShown = [this] {
        for (const QString& window : shownWindows())
            if (!xdotool({QStringLiteral("getwindowgeometry"), window}).contains(QStringLiteral("400x250")))
                return true;
        return false;
    };
    ASSERT_TRUE(pumpUntil(logOnShown, 60'000)) << "no log-on";
    signalProgram(SIGTERM);
    EXPECT_EQ(0, ended(10'000)) << program_.readAllStandardError().toStdString();
    EXPECT_FALSE(fs::exists(temporary));
}

TEST_F(DesktopProgram, ASessionEndWithoutAQuestionSavesBeforeTheProcessIsKilled) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(logind_.inhibited());
    ASSERT_FALSE(logind_.released());
    clickWorkCheckMark();
    logindBus_.send(QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                               QStringLiteral("org.freedesktop.login1.Manager"),
                                               QStringLiteral("PrepareForShutdown"))
                    << true);
    // Letting go of the inhibitor is the program's last word before the
    // shutdown goes on; what then comes is SIGKILL at worst.
    EXPECT_TRUE(pumpUntil([this] { return logind_.released(); }, 10'000));
    program_.kill();
    program_.waitForFinished(5'000);
    EXPECT_FALSE(storedChecked());
}

// The index files below the storage with the times they were written.
std::map<fs::path, fs::file_time_type> indexFiles(const fs::path& storage) {
    std::map<fs::path, fs::file_time_type> files;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(storage, error))
        if (entry.path().filename().string().starts_with("index_")) files[entry.path()] = entry.last_write_time(error);
    return files;
}

// A stop while a backup scans a stored folder whose files changed: the
// program built for this test holds the scan at one of them once the files
// before it have registered their data, so the stop lands there every time.
// A Cancel ends the run and the program goes on; the logout's signal then
// ends it the way it always does. No index names a run that never stored
// its data, with a file-type filter or without.
TEST_F(DesktopProgram, ASignalWhileABackupScansALargeFolderEndsTheProgramWithZeroAndStoresNothing) {
    programFile_ = QString::fromUtf8(BRIMVEL_HELD_SCAN_PROGRAM);
    const testsupport::ScopedEnv holdAt{"BRIMVEL_TEST_HOLD_AT", "hold.doc"};
    const testsupport::ScopedEnv report{"BRIMVEL_TEST_REPORT", (root_ / "report").string()};
    // The scan meets them in this order.
    const char* files[] = {"tree/a/one.doc", "tree/a/two.doc", "tree/m/hold.doc", "tree/z/three.doc"};
    for (const char* file : files) root_.write(file, "first");
    fs::create_directories(root_ / "usb");
    ASSERT_NO_FATAL_FAILURE(targetRemovableDrive());
    const QString tree = QString::fromStdU16String(root_.at("tree").str());
    const auto backUpTree = [&] { backUpOverTheBus(tree); };
    // The notes of the held runs so far.
    const auto noted = [&](const char* word) {
        std::ifstream lines(root_ / "report");
        int count = 0;
        for (std::string line; std::getline(lines, line);) count += line == word;
        return count;
    };
    const auto reaches = [&](const char* word, int count) {
        return pumpUntil([&] { return noted(word) >= count || program_.state() == QProcess::NotRunning; }, 60'000) &&
               noted(word) >= count;
    };

    // An earlier session stored the tree.
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(backUpTree());
    ASSERT_TRUE(reaches("ended", 1)) << program_.readAllStandardError().toStdString();
    signalProgram(SIGTERM);
    ASSERT_EQ(0, ended(20'000)) << program_.readAllStandardError().toStdString();
    const std::map<fs::path, fs::file_time_type> stored = indexFiles(storageRoot());
    ASSERT_FALSE(stored.empty());
    for (const char* file : files) root_.write(file, "second, longer");
    root_.write("tree/a/added.doc", "new");

    for (const bool filtered : {false, true}) {
        SCOPED_TRACE(filtered ? "with a file-type filter" : "without a filter");
        if (filtered) {
            // The check mark the first case cleared is set again.
            ASSERT_NO_FATAL_FAILURE(targetRemovableDrive([this] {
                settings::set<settings::filter_mode>(settings::keys::BackupFilterMode, settings::FILTER_ONLY_LISTED,
                                                     settings::kCurrentUserProfile);
                settings::tools::SetFileFilter({u"doc", 0}, settings::kCurrentUserProfile);
                settings::tools::SaveBackupList({{root_.at("work"), true, 0}});
            }));
        }
        fs::remove(root_ / "report");
        ASSERT_NO_FATAL_FAILURE(start());
        clickWorkCheckMark();
        ASSERT_NO_FATAL_FAILURE(backUpTree());
        ASSERT_TRUE(reaches("held", 1)) << program_.readAllStandardError().toStdString();
        // Cancel: the Start button of a running backup.
        click(kStartX, kStartY);
        ASSERT_TRUE(reaches("stopped", 1)) << program_.readAllStandardError().toStdString();
        ASSERT_NO_FATAL_FAILURE(backUpTree());
        ASSERT_TRUE(reaches("held", 2)) << program_.readAllStandardError().toStdString();
        signalProgram(SIGTERM);
        EXPECT_EQ(0, ended(10'000)) << program_.readAllStandardError().toStdString();
        EXPECT_FALSE(storedChecked());
        EXPECT_EQ(stored, indexFiles(storageRoot()));
        if (program_.state() != QProcess::NotRunning) {
            program_.kill();
            program_.waitForFinished(5'000);
        }
    }
}

// A backup of the documents folder, which the backup list stores by its
// token: the status line names the file the run works on by its path on the
// disk. The program built for this test notes the line when it holds at a
// changed file.
TEST_F(DesktopProgram, TheStatusLineOfABackupNamesADocumentByItsPathOnTheDisk) {
    programFile_ = QString::fromUtf8(BRIMVEL_HELD_SCAN_PROGRAM);
    const testsupport::ScopedEnv holdAt{"BRIMVEL_TEST_HOLD_AT", "f9.doc"};
    const testsupport::ScopedEnv report{"BRIMVEL_TEST_REPORT", (root_ / "report").string()};
    const auto writeFiles = [&](const std::string& bytes) {
        for (int i = 0; i < 10; ++i) root_.write("home/Documents/big/d0/f" + std::to_string(i) + ".doc", bytes);
    };
    writeFiles("first");
    fs::create_directories(root_ / "usb");
    ASSERT_NO_FATAL_FAILURE(targetRemovableDrive([] {
        settings::tools::SaveBackupList({{u"%USERPROFILE%", true, 0}});
    }));
    // An earlier session stored the files: only a stored file is held at.
    ASSERT_NO_FATAL_FAILURE(start());
    click(kStartX, kStartY);
    QByteArray said;
    ASSERT_TRUE(told(u"MsgBackupFinished", said)) << said.toStdString();
    signalProgram(SIGTERM);
    ASSERT_EQ(0, ended(20'000)) << program_.readAllStandardError().toStdString();
    writeFiles("second, longer");

    ASSERT_NO_FATAL_FAILURE(start());
    click(kStartX, kStartY);
    std::string shown;
    const auto noted = [&] {
        std::ifstream lines(root_ / "report");
        for (std::string line; std::getline(lines, line);)
            if (line.starts_with("status ")) shown = line.substr(7);
        return !shown.empty();
    };
    ASSERT_TRUE(pumpUntil([&] { return noted() || program_.state() == QProcess::NotRunning; }, 60'000) && noted())
        << program_.readAllStandardError().toStdString();
    const std::string folder = root_.at("home/Documents/big/d0").toUtf8() + "/f";
    const std::vector<std::string> statuses = {CLangDictionary::Translate(u"MsgScanningItem").toUtf8(),
                                               CLangDictionary::Translate(u"MsgScanningFile").toUtf8()};
    EXPECT_TRUE(std::any_of(statuses.begin(), statuses.end(), [&](const std::string& status) {
        return shown.starts_with(status + " " + folder);
    })) << shown;
    EXPECT_EQ(shown.find('%'), std::string::npos) << shown;
    signalProgram(SIGTERM);
    EXPECT_EQ(0, ended(20'000)) << program_.readAllStandardError().toStdString();
}

// The stored files of the storage's users.
std::set<fs::path> chunkFiles(const fs::path& storage) {
    std::set<fs::path> files;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(storage, error))
        if (entry.is_regular_file(error) && entry.path().parent_path().string().find("/files") != std::string::npos)
            files.insert(entry.path());
    return files;
}

// Whether the newest index of the storage holds the file as it is now on
// the disk, its record found as the file manager's status finds it.
bool storedAsItIs(const fs::path& storage, const CString& file) {
    fs::path newest;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(storage, error)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("index_") && name.ends_with(".dat") &&
            (newest.empty() || name > newest.filename().string()))
            newest = entry.path();
    }
    if (newest.empty()) return false;
    try {
        BackupStorageInfo stored(std::make_unique<Index::FileStorageIndex>(CString::fromUtf8(newest.string()), 0));
        std::unique_ptr<BackupItem> item;
        const auto record = application::CBrimvelObject::FindIndexItem(stored, file, item);
        return !record.isEnd() && item && !item->update(record);
    } catch (const std::exception&) {
        // Read while the program replaces it.
        return false;
    }
}

// The files below the folder with their bytes, by their path inside it.
std::map<fs::path, std::string> folderContents(const fs::path& folder) {
    std::map<fs::path, std::string> contents;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(folder, error)) {
        if (!entry.is_regular_file(error)) continue;
        std::ifstream file(entry.path(), std::ios::binary);
        contents[entry.path().lexically_relative(folder)].assign(std::istreambuf_iterator<char>(file), {});
    }
    return contents;
}

// A logout while a backup stores many new files: the program ends within
// seconds and keeps the last backup's index and data, so that the next start
// restores that backup as it was, and the files the stopped run stored,
// which no index names, stay for the next backup to remove instead of being
// deleted one by one first.
// The program built for this test holds the store at a file cut short after
// its scan, once the files before it are stored.
TEST_F(DesktopProgram, ASignalWhileABackupStoresEndsTheProgramWithZeroAndTheNextBackupRemovesWhatItStored) {
    programFile_ = QString::fromUtf8(BRIMVEL_HELD_SCAN_PROGRAM);
    const testsupport::ScopedEnv report{"BRIMVEL_TEST_REPORT", (root_ / "report").string()};
    // The last backup holds a file the stopped run stores anew before its
    // stop, one it leaves as it is, and the file it is stopped at.
    std::string everyByte;
    for (int i = 0; i < 64 * 1024; ++i) everyByte += static_cast<char>(i * 7 + i / 256);
    root_.write("tree/a/changed.doc", "the stored version");
    root_.write("tree/k/kept.bin", everyByte);
    root_.write("tree/z/cut.doc", "first");
    const std::map<fs::path, std::string> lastBackup = folderContents(root_ / "tree");
    fs::create_directories(root_ / "usb");
    ASSERT_NO_FATAL_FAILURE(targetRemovableDrive());
    const QString tree = QString::fromStdU16String(root_.at("tree").str());
    const auto backUpTree = [&] { backUpOverTheBus(tree); };
    const auto finishedRun = [&] {
        fs::remove(root_ / "report");
        ASSERT_NO_FATAL_FAILURE(start());
        ASSERT_NO_FATAL_FAILURE(backUpTree());
        ASSERT_TRUE(pumpUntil([&] { return fs::exists(root_ / "report"); }, 60'000))
            << program_.readAllStandardError().toStdString();
        signalProgram(SIGTERM);
        ASSERT_EQ(0, ended(20'000)) << program_.readAllStandardError().toStdString();
    };
    ASSERT_NO_FATAL_FAILURE(finishedRun());
    const std::map<fs::path, fs::file_time_type> stored = indexFiles(storageRoot());
    const std::set<fs::path> storedChunks = chunkFiles(storageRoot());
    ASSERT_FALSE(stored.empty());

    constexpr int kNewFiles = 200;
    for (int i = 0; i < kNewFiles; ++i) root_.write("tree/a/f" + std::to_string(i) + ".doc", std::to_string(i));
    root_.write("tree/a/changed.doc", "the version the stopped run stores");
    root_.write("tree/z/cut.doc", "second, longer");
    {
        const testsupport::ScopedEnv cutAt{"BRIMVEL_TEST_CUT_AT", "cut.doc"};
        fs::remove(root_ / "report");
        ASSERT_NO_FATAL_FAILURE(start());
        ASSERT_NO_FATAL_FAILURE(backUpTree());
        ASSERT_TRUE(
            pumpUntil([&] { return fs::exists(root_ / "report") || program_.state() == QProcess::NotRunning; }, 60'000))
            << program_.readAllStandardError().toStdString();
        signalProgram(SIGTERM);
        EXPECT_EQ(0, ended(10'000)) << program_.readAllStandardError().toStdString();
    }
    EXPECT_EQ(stored, indexFiles(storageRoot()));
    std::set<fs::path> left;
    const std::set<fs::path> now = chunkFiles(storageRoot());
    std::set_difference(now.begin(), now.end(), storedChunks.begin(), storedChunks.end(),
                        std::inserter(left, left.end()));
    EXPECT_GE(left.size(), static_cast<size_t>(kNewFiles));

    // The next start restores the last backup from the restore page, to the
    // folder's place, which the folder as it is now leaves for it meanwhile.
    const fs::path asItIs = root_ / "tree-now";
    fs::rename(root_ / "tree", asItIs);
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(openRestorePage());
    // The page shows before the storage's list run has filled it, and a
    // click on the empty list checks nothing.
    ASSERT_TRUE(pumpUntil([&] { return restoreRowShown(windowPixels()); }, 60'000)) << "the restore list stayed empty";
    click(kRestoreCheckX, kRestoreRowY);
    ASSERT_TRUE(pumpUntil([&] { return checkMarks(windowPixels()) == 1; }, 10'000)) << "the row was not checked";
    click(kStartX, kStartY);
    QByteArray said;
    EXPECT_TRUE(told(u"MsgRestoreFinished", said)) << said.toStdString();
    signalProgram(SIGTERM);
    ASSERT_EQ(0, ended(20'000)) << program_.readAllStandardError().toStdString();
    const std::map<fs::path, std::string> restored = folderContents(root_ / "tree");
    EXPECT_EQ(lastBackup.size(), restored.size());
    for (const auto& [file, bytes] : lastBackup) {
        const auto found = restored.find(file);
        EXPECT_TRUE(found != restored.end() && found->second == bytes) << file << " is not restored as it was stored";
    }
    fs::remove_all(root_ / "tree");
    fs::rename(asItIs, root_ / "tree");

    // The next backup saves its index and removes what no index names.
    ASSERT_NO_FATAL_FAILURE(finishedRun());
    EXPECT_NE(stored, indexFiles(storageRoot()));
    for (const fs::path& file : left) EXPECT_FALSE(fs::exists(file)) << file;
}

// A first start: the wizard with its defaults, drive D, which is absent, so
// that its Next on the last step opens the storage location chooser before
// the backup; the chooser's network share, a folder in the home folder. The
// settings tab's destination page then shows that folder, which the
// settings pages had read before the chooser saved it.
TEST_F(DesktopProgram, AfterTheFirstStartsWizardAndTheStorageChooserTheDestinationPageShowsTheChosenFolder) {
    // The chooser is shown to a person only.
    testsupport::ScopedEnv interactive{"BRIMVEL_NONINTERACTIVE", nullptr};
    testsupport::ScopedEnv script{"BRIMVEL_MSGBOX_SCRIPT", nullptr};
    bool created = false;
    ASSERT_TRUE(settings::initialize(created));
    ASSERT_TRUE(settings::loadUserProfile(CSystem::GetCurrentUserName(), false));
    settings::set<bool>(settings::keys::ShowWizardAtFirstStart, true, settings::kCurrentUserProfile);
    settings::set<CString>(settings::keys::DriveName, u"D", settings::kCurrentUserProfile);
    ASSERT_TRUE(settings::saveUserProfile(CSystem::GetCurrentUserName()));
    settings::shutdown();
    root_.write("home/Documents/report.txt", "figures");
    const fs::path chosen = root_ / "home/Backups";
    fs::create_directories(chosen);
    ASSERT_NO_FATAL_FAILURE(start());
    const QString mainWindow = window_;

    QString wizard;
    ASSERT_TRUE(pumpUntil([&] { return !(wizard = shownOfSize("600x400")).isEmpty(); }))
        << "no wizard at the first start";
    // The page takes the click once it is filled.
    ASSERT_TRUE(clickUntil(wizard, kWizardDocumentsX, kWizardDocumentsY, [&] {
        return checkMarks(windowPixels()) > 0;
    })) << "Documents was not ticked";
    QString chooser;
    ASSERT_TRUE(clickUntil(wizard, kWizardNextX, kWizardNextY, [&] {
        return !(chooser = shownOfSize("450x365")).isEmpty();
    })) << "no storage location chooser after the wizard";
    ASSERT_NO_FATAL_FAILURE(chooseShareFolder(chooser, chosen));
    // The backup goes to the chosen folder; its box tells of its end once
    // its index is written.
    ASSERT_TRUE(pumpUntil([&] { return !indexFiles(chosen).empty(); }, 60'000)) << "nothing stored there";
    const QString box = otherWindow();
    ASSERT_FALSE(box.isEmpty()) << "no box after the backup";
    ASSERT_TRUE(clickUntil(box, kBoxCloseX, kBoxCloseY, [&] { return !shownWindows().contains(box); }))
        << "the box stayed";

    // The folder box shows the path: dark text pixels on its white.
    const auto folderShown = [&] {
        const std::vector<std::vector<uint32_t>> rows = windowPixels();
        int dark = 0;
        for (int y = kDestinationFolderText.top(); y <= kDestinationFolderText.bottom(); ++y)
            for (int x = kDestinationFolderText.left(); x <= kDestinationFolderText.right(); ++x)
                if (y < static_cast<int>(rows.size()) && x < static_cast<int>(rows[y].size()) &&
                    (rows[y][x] >> 16 & 0xFF) < 0x80 && (rows[y][x] >> 8 & 0xFF) < 0x80 && (rows[y][x] & 0xFF) < 0x80)
                    ++dark;
        return dark > 40;
    };
    EXPECT_TRUE(clickUntil(mainWindow, kSettingsTabX, kTabCaptionY, folderShown))
        << "the destination page does not show the chosen folder";
}

// A fresh account whose target, drive D, is absent, the wizard of its first
// start closed: the file manager's "Back up now" of a file opens the storage
// location chooser, as the window's Start does, and the backup goes to the
// network share's folder chosen there.
TEST_F(DesktopProgram, TheFileManagersFirstBackupOpensTheStorageChooserFirst) {
    // The chooser is shown to a person only.
    testsupport::ScopedEnv interactive{"BRIMVEL_NONINTERACTIVE", nullptr};
    testsupport::ScopedEnv script{"BRIMVEL_MSGBOX_SCRIPT", nullptr};
    registerFileSystemItems();
    bool created = false;
    ASSERT_TRUE(settings::initialize(created));
    ASSERT_TRUE(settings::loadUserProfile(CSystem::GetCurrentUserName(), false));
    settings::set<bool>(settings::keys::ShowWizardAtFirstStart, true, settings::kCurrentUserProfile);
    settings::set<CString>(settings::keys::DriveName, u"D", settings::kCurrentUserProfile);
    ASSERT_TRUE(settings::saveUserProfile(CSystem::GetCurrentUserName()));
    settings::shutdown();
    root_.write("work/report.txt", "figures");
    const CString report = root_.at("work/report.txt");
    const fs::path chosen = root_ / "home/Backups";
    fs::create_directories(chosen);
    ASSERT_NO_FATAL_FAILURE(start());

    QString wizard;
    ASSERT_TRUE(pumpUntil([&] { return !(wizard = shownOfSize("600x400")).isEmpty(); }))
        << "no wizard at the first start";
    ASSERT_TRUE(clickUntil(wizard, kWizardCloseX, kWizardCloseY, [&] { return !shownWindows().contains(wizard); }))
        << "the wizard stayed";
    ASSERT_NO_FATAL_FAILURE(backUpOverTheBus(QString::fromStdU16String(report.str())));
    QString chooser;
    ASSERT_TRUE(pumpUntil([&] { return !(chooser = shownOfSize("450x365")).isEmpty(); }, 30'000))
        << "no storage location chooser before the file manager's first backup";
    ASSERT_NO_FATAL_FAILURE(chooseShareFolder(chooser, chosen));
    EXPECT_TRUE(pumpUntil([&] { return storedAsItIs(chosen, report); }, 60'000))
        << program_.readAllStandardError().toStdString();
}

// The file manager right after a start, with a storage that holds the
// documents folder as the backup list's row stored it in an earlier
// session: its files show as stored or changed, and "Back up now" of a
// changed one and of a new one stores them.
TEST_F(DesktopProgram, RightAfterAStartTheFileManagerSeesAndBacksUpFilesOfTheStoredDocuments) {
    registerFileSystemItems();
    fs::create_directories(root_ / "usb");
    root_.write("home/Documents/report.txt", "the first version");
    root_.write("home/Documents/sub/notes.txt", "notes");
    ASSERT_NO_FATAL_FAILURE(targetRemovableDrive([] {
        settings::tools::SaveBackupList({{u"%USERPROFILE%", true, 0}});
    }));
    const CString report = root_.at("home/Documents/report.txt");
    const CString notes = root_.at("home/Documents/sub/notes.txt");
    const CString added = root_.at("home/Documents/sub/added.txt");
    const auto asText = [](const CString& path) { return QString::fromStdU16String(path.str()); };
    // The earlier session backs the row up from the Start button.
    ASSERT_NO_FATAL_FAILURE(start());
    click(kStartX, kStartY);
    QByteArray said;
    ASSERT_TRUE(told(u"MsgBackupFinished", said)) << said.toStdString();
    signalProgram(SIGTERM);
    ASSERT_EQ(0, ended(20'000)) << program_.readAllStandardError().toStdString();
    root_.write("home/Documents/report.txt", "the second, longer version");
    root_.write("home/Documents/sub/added.txt", "new");

    ASSERT_NO_FATAL_FAILURE(start());
    apptest::BusClient client(userBus_.address());
    const auto status = [&](const CString& path) {
        const QDBusMessage answer = client.call(QStringLiteral("GetItemBackupStatus"), {asText(path), 0});
        return answer.type() == QDBusMessage::ReplyMessage ? answer.arguments().value(0).toInt() : -1;
    };
    EXPECT_EQ(1, status(notes));
    EXPECT_EQ(2, status(report));
    EXPECT_EQ(0, status(added));

    ASSERT_EQ(QDBusMessage::ReplyMessage,
              client.call(QStringLiteral("MakeBackup"), {asText(report) + u'|' + asText(added)}).type());
    EXPECT_TRUE(
        pumpUntil([&] { return storedAsItIs(storageRoot(), report) && storedAsItIs(storageRoot(), added); }, 60'000))
        << program_.readAllStandardError().toStdString();
    EXPECT_TRUE(storedAsItIs(storageRoot(), notes));
    // The status answers from the storage's picture, which the run's end
    // drops and the next calls build afresh: until then it knows nothing.
    EXPECT_TRUE(pumpUntil([&] { return status(report) == 1 && status(added) == 1; }, 30'000))
        << status(report) << " " << status(added);
}

// "Back up now" from the file manager of a file and of something that
// cannot be backed up (a FIFO): the quiet run tells that a part failed.
TEST_F(DesktopProgram, ABackupRequestOfTheFileManagerThatPartlyFailedIsShown) {
    fs::create_directories(root_ / "usb");
    root_.write("work/kept.txt", "kept");
    ASSERT_EQ(0, ::mkfifo((root_ / "work/pipe").c_str(), 0600));
    ASSERT_NO_FATAL_FAILURE(targetRemovableDrive());
    ASSERT_NO_FATAL_FAILURE(start());
    apptest::BusClient client(userBus_.address());
    const QString paths = QString::fromStdU16String(root_.at("work/kept.txt").str()) + u'|' +
                          QString::fromStdU16String(root_.at("work/pipe").str());
    ASSERT_EQ(QDBusMessage::ReplyMessage, client.call(QStringLiteral("MakeBackup"), {paths}).type());
    QByteArray said;
    EXPECT_TRUE(told(u"MsgBackupFinishedWithErrors", said)) << said.toStdString();
}

TEST_F(DesktopProgram, OnTheUsersStandardBusItAnswersAndATrayClickBringsTheHiddenWindowBack) {
    ASSERT_NO_FATAL_FAILURE(start());
    apptest::BusClient client(userBus_.address());
    const QDBusMessage answer = client.call(QStringLiteral("GetUseOverlayIcons"));
    EXPECT_EQ(QDBusMessage::ReplyMessage, answer.type()) << answer.errorMessage().toStdString();

    ASSERT_TRUE(pumpUntil([this] { return !trayHost_.item.isEmpty(); })) << "no tray icon registered";
    click(kCloseBoxX, kCloseBoxY);
    ASSERT_TRUE(pumpUntil([this] { return !windowShown(); })) << "the close box did not hide the window";
    // A left click on a StatusNotifierItem host.
    hostBus_.send(QDBusMessage::createMethodCall(trayHost_.item, QStringLiteral("/StatusNotifierItem"),
                                                 QStringLiteral("org.kde.StatusNotifierItem"),
                                                 QStringLiteral("Activate"))
                  << 0 << 0);
    EXPECT_TRUE(pumpUntil([this] { return windowShown(); }, 10'000));
}

TEST_F(DesktopProgram, OverItsBusItRefusesAPathThatIsNotAbsoluteAndNormalised) {
    ASSERT_NO_FATAL_FAILURE(start());
    apptest::BusClient client(userBus_.address());
    const struct {
        const char* method;
        QString path;
    } refused[] = {{"AddBackupItem", QStringLiteral("relative/../../x")},
                   {"AddBackupItem", QStringLiteral("/tmp/a\nb")},
                   {"MakeBackup", QStringLiteral("|/tmp/a|/tmp/../etc/shadow")},
                   {"AddBackupItem", QStringLiteral("///FT/../../etc")},
                   {"AddBackupItem", QStringLiteral("/tmp/a\u0085b")},
                   {"AddBackupItem", QStringLiteral("/tmp/a|rel")}};
    for (const auto& call : refused) {
        const QDBusMessage answer = client.call(QString::fromLatin1(call.method), {call.path});
        EXPECT_EQ(QDBusMessage::ErrorMessage, answer.type()) << call.method << " " << call.path.toStdString();
        EXPECT_EQ(answer.errorName().toStdString(), "org.freedesktop.DBus.Error.InvalidArgs");
    }
    const QDBusMessage asked = client.call(QStringLiteral("ItemExists"), {QStringLiteral("/tmp")});
    EXPECT_EQ(QDBusMessage::ReplyMessage, asked.type()) << asked.errorMessage().toStdString();
}

TEST_F(DesktopProgram, WithoutATrayTheFirstCloseTellsOnceHowToGetBackAndAStartShowsTheWindowAgain) {
    // The desktop has no tray: the program's icon finds no host.
    ASSERT_TRUE(hostBus_.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher")));
    // The notice is shown to a person, not answered on stderr.
    testsupport::ScopedEnv interactive{"BRIMVEL_NONINTERACTIVE", nullptr};
    testsupport::ScopedEnv script{"BRIMVEL_MSGBOX_SCRIPT", nullptr};
    ASSERT_NO_FATAL_FAILURE(start());
    apptest::BusClient client(userBus_.address());
    // The windows of the program other than the main window, once the UI
    // thread has served two calls after the close.
    const auto otherWindowsAfterClose = [&] {
        click(kCloseBoxX, kCloseBoxY);
        EXPECT_TRUE(pumpUntil([this] { return !windowShown(); })) << "the close box did not hide the window";
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(QDBusMessage::ReplyMessage, client.call(QStringLiteral("GetUseOverlayIcons")).type());
        QStringList others;
        pumpUntil([&] { return !(others = shownWindows()).isEmpty(); }, 2'000);
        others.removeAll(window_);
        return others;
    };

    const QStringList notice = otherWindowsAfterClose();
    ASSERT_EQ(1, notice.size()) << "no notice, or more than one window, after the first close";
    // The box's own close box.
    xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), notice.front(), QString::number(kBoxCloseX),
             QString::number(kBoxCloseY), QStringLiteral("click"), QStringLiteral("1")});
    EXPECT_TRUE(pumpUntil([&] { return !shownWindows().contains(notice.front()); })) << "the notice stayed";
    EXPECT_EQ(QProcess::Running, program_.state()) << "the program ended with its window";

    // A second start shows the hidden window and ends.
    QProcess again;
    again.setProcessEnvironment(program_.processEnvironment());
    again.start(QString::fromUtf8(BRIMVEL_PROGRAM), {});
    EXPECT_TRUE(pumpUntil([&] { return again.state() == QProcess::NotRunning; }, 30'000));
    EXPECT_TRUE(pumpUntil([this] { return windowShown(); }, 10'000)) << "a second start did not show the window";

    EXPECT_EQ(QStringList(), otherWindowsAfterClose()) << "the notice came again";
}

// A desktop without a browser (no opener on the PATH): the wizard's Help
// tells where the help page is instead of doing nothing.
TEST_F(DesktopProgram, HelpWithoutABrowserNamesTheHelpPage) {
    fs::create_directories(root_ / "nothing");
    programPath_ = QString::fromStdString((root_ / "nothing").string());
    ASSERT_NO_FATAL_FAILURE(start());
    click(kWizardButtonX, kWizardButtonY);
    const QString wizard = otherWindow();
    ASSERT_FALSE(wizard.isEmpty()) << "the wizard did not show";
    window_ = wizard;
    click(kWizardHelpX, kWizardHelpY);
    QByteArray said;
    EXPECT_TRUE(pumpUntil([&] {
        said += program_.readAllStandardError();
        return said.contains("The help could not be opened");
    })) << said.toStdString();
    EXPECT_TRUE(said.contains("/English.html")) << said.toStdString();
}

// The built program draws its texts in the dictionary's fonts: the selected
// first tab is as wide as its caption in the medium font, not in the wider
// bold system font that the program fell back to without them.
TEST_F(DesktopProgram, TheTabsAreAsWideAsTheirCaptionsInTheDictionaryFont) {
    ASSERT_TRUE(platform::gui::installDictionaryFonts());
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    dc.SelectObject(CLangDictionary::Instance().GetMediumFont());
    const int caption = dc.GetTextExtent(CLangDictionary::Translate(u"BackupTab")).cx;

    ASSERT_NO_FATAL_FAILURE(start());
    // The window shows before its first paint has reached the screen.
    std::vector<std::vector<uint32_t>> pixels;
    pumpUntil([&] {
        pixels = windowPixels();
        return pixels.size() > kTabTopY && pixels[kTabTopY].size() > kTabLeftX &&
               pixels[kTabTopY][kTabLeftX] == kTabOutline;
    });
    ASSERT_GT(pixels.size(), size_t{kTabTopY}) << "no picture of the window";
    const std::vector<uint32_t>& row = pixels[kTabTopY];
    int end = kTabLeftX;
    while (end + 1 < static_cast<int>(row.size()) && row[end + 1] == kTabOutline) ++end;
    EXPECT_EQ(kTabLeftX + caption + kTabBeyondCaption, end);
}

// A storage of the older format on the removable drive, converted when the
// restore page is opened: its mail item is listed with the mail icon, and a
// double click on it offers its two stored folders, checked.
// A press on the main window's background asks the window manager to move
// the window. A click so short that the program hears of the release only
// after it asked ends the move there; a drag still moves the window.
TEST_F(DesktopProgram, AShortClickOnTheBackgroundLeavesTheWindowWhereItIs) {
    testsupport::FakeWindowManager manager(x_.display().toStdString());
    ASSERT_TRUE(manager.connected());
    ASSERT_NO_FATAL_FAILURE(start());
    const auto place = [this] {
        const QRegularExpressionMatch at = QRegularExpression(QStringLiteral("Position: (-?\\d+),(-?\\d+)"))
                                               .match(xdotool({QStringLiteral("getwindowgeometry"), window_}));
        return at.hasMatch() ? QPoint(at.captured(1).toInt(), at.captured(2).toInt()) : QPoint(-1, -1);
    };
    // Two calls answered on the UI thread let its loop take the input first.
    const auto inputTaken = [this] {
        apptest::BusClient client(userBus_.address());
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(QDBusMessage::ReplyMessage, client.call(QStringLiteral("GetUseOverlayIcons")).type());
    };
    const QStringList background = {QStringLiteral("mousemove"), QStringLiteral("--window"), window_,
                                    QString::number(kBackgroundX), QString::number(kBackgroundY)};
    inputTaken();
    const QPoint before = place();

    // The program stopped meanwhile, it hears of press and release together.
    signalProgram(SIGSTOP);
    xdotool(background + QStringList{QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("mouseup"),
                                     QStringLiteral("1")});
    signalProgram(SIGCONT);
    inputTaken();
    manager.settle();
    EXPECT_EQ(manager.moveRequests(), 1);
    xdotool({QStringLiteral("mousemove_relative"), QStringLiteral("40"), QStringLiteral("30")});
    manager.settle();
    EXPECT_FALSE(manager.moving());
    EXPECT_EQ(place(), before);

    // A drag, from another place so that the press makes no double click:
    // the window manager holds the pointer before the button goes up.
    xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window_, QString::number(kBackgroundX - 100),
             QString::number(kBackgroundY), QStringLiteral("mousedown"), QStringLiteral("1")});
    ASSERT_TRUE(pumpUntil([&] {
        manager.settle();
        return manager.moving();
    }));
    xdotool({QStringLiteral("mousemove_relative"), QStringLiteral("40"), QStringLiteral("30"),
             QStringLiteral("mouseup"), QStringLiteral("1")});
    manager.settle();
    EXPECT_FALSE(manager.moving());
    EXPECT_EQ(manager.moveRequests(), 2);
    EXPECT_EQ(place(), before + QPoint(40, 30));
}

TEST_F(DesktopProgram, TheRestorePageListsAnOlderStoragesMailItemWithTheMailIcon) {
    ASSERT_NO_FATAL_FAILURE(targetRemovableDrive());
    fixtures::LegacyItem mail;
    mail.name = "///E/";
    mail.storingName = "item1";
    mail.storeTime = 1600000000;
    mail.additionalInfo = "Main/Inbox>C:\\Store\\Inbox.dbx|Work/Sent>C:\\Other\\Sent.dbx";
    mail.files = {{"Main/Inbox", "inbox messages"}, {"Work/Sent", "sent messages"}};
    fixtures::LegacyStorageWriter writer(storageRoot(), "");
    writer.add(mail);
    writer.writeIndex();

    ASSERT_NO_FATAL_FAILURE(openOlderStoragesMailFolders());
    // The chooser shows before its rows have reached the screen.
    EXPECT_TRUE(pumpUntil([&] { return checkMarks(windowPixels()) == 2; }, 10'000))
        << checkMarks(windowPixels()) << " folders offered";
}

// A storage whose index cannot be read at all (its root record's sign
// zeroed after a backup): the restore page says that the storage's index is
// damaged rather than showing an empty list.
TEST_F(DesktopProgram, TheRestorePageOfAStorageWhoseIndexCannotBeReadSaysItIsDamaged) {
    fs::create_directories(root_ / "usb");
    root_.write("work/report.txt", "quarterly figures");
    ASSERT_NO_FATAL_FAILURE(targetRemovableDrive());
    ASSERT_NO_FATAL_FAILURE(start());
    click(kStartX, kStartY);
    QByteArray said;
    ASSERT_TRUE(told(u"MsgBackupFinished", said)) << said.toStdString();
    const QByteArray damage = CLangDictionary::Translate(u"ErrIndexDamaged").toUtf8().c_str();
    ASSERT_FALSE(said.contains(damage)) << said.toStdString();
    int damaged = 0;
    for (const auto& entry : fs::recursive_directory_iterator(storageRoot())) {
        if (entry.path().filename() != "index_1.dat") continue;
        std::fstream index(entry.path(), std::ios::binary | std::ios::in | std::ios::out);
        index.write("\0\0\0\0", 4);
        ++damaged;
    }
    ASSERT_EQ(1, damaged);

    ASSERT_NO_FATAL_FAILURE(openRestorePage());
    EXPECT_TRUE(told(u"ErrIndexDamaged", said)) << said.toStdString();
}

// The mail client's stores as the program meets them: the simulator's
// folders, the user's bus still where the program looks for it.
class DesktopProgramMail : public DesktopProgram {
protected:
    testsupport::ExpressMailSim sim_;
    testsupport::ScopedEnv busPlace_{"XDG_RUNTIME_DIR", (root_ / "runtime").string()};
};

// "Back up now" of a mail folder from the bus stores its message in the
// storage on the removable drive: a run's message map below the mail item.
TEST_F(DesktopProgramMail, BackUpNowOfAMailFolderStoresItsMessages) {
    const std::string al = sim_.addIdentity("Al");
    sim_.addFolder(al, "Inbox");
    sim_.addMessage(al, "Inbox",
                    testsupport::MessageBuilder().messageId("<one@brimvel>").date("Mon").subject("one").build());
    OutlookX::OEFolderPath inbox;
    inbox.Append(CString(u"Al"));
    inbox.Append(CString(u"Inbox"));
    const CString selection = CString(u"///E/") + OutlookX::JoinOEFolderPaths({inbox});
    fs::create_directories(root_ / "usb");
    ASSERT_NO_FATAL_FAILURE(targetRemovableDrive([&] { settings::tools::SaveBackupList({{selection, true, 0}}); }));

    ASSERT_NO_FATAL_FAILURE(start());
    apptest::BusClient client(userBus_.address());
    ASSERT_EQ(QDBusMessage::ReplyMessage,
              client.call(QStringLiteral("MakeBackup"), {QString::fromStdU16String(selection.str())}).type());
    registerExpressRecords();
    const OEStore::MessageKey key = OEStore::HashMessageIdAndDate("<one@brimvel>", "Mon");
    const auto stored = [&] {
        std::error_code error;
        for (const auto& entry : fs::recursive_directory_iterator(root_ / "usb", error)) {
            if (entry.path().filename() != "index_1.dat") continue;
            try {
                Index::FileStorageIndex index(CString::fromUtf8(entry.path().string()), 0);
                const auto mail = index.find(u"///E/");
                if (mail.isEnd()) return false;
                for (auto child = index.begin(mail); !child.isEnd(); ++child) {
                    const std::unique_ptr<OutlookX::MessageMap> map(child.createItemAs<OutlookX::MessageMap>(nullptr));
                    if (map && map->Contains(inbox, key)) return true;
                }
            } catch (const std::exception&) {
                // Read while the program writes it.
            }
        }
        return false;
    };
    EXPECT_TRUE(pumpUntil(stored, 60'000)) << program_.readAllStandardError().toStdString();
    for (DWORD type : expressRecordTypes()) registerStorableItemType(type, {});
    registerPathItemMaker(u"///E/", {});
}

// The older storage's mail item, converted when the restore page opens,
// offers its folders; kept as they are and restored from the page, their
// messages reach the folders of the identity they were stored for, with
// their flags.
TEST_F(DesktopProgramMail, RestoringAnOlderStoragesMailFromTheRestorePagePutsItsMessagesIntoTheStore) {
    const oldmail::StoredMessage first{0x80, oldmail::mail("first", "one")};
    const oldmail::StoredMessage second{0x08, oldmail::mail("second", "two")};
    const oldmail::StoredMessage draft{0x01, oldmail::mail("draft", "three")};
    const testsupport::MailSnapshot expected =
        oldmail::expectedWith(sim_, sim_.addIdentity("M"), {{"Inbox", first}, {"Inbox", second}, {"Drafts", draft}});
    // The user's password opens the older storage's data.
    ASSERT_NO_FATAL_FAILURE(targetRemovableDrive(
        [] { settings::set<CString>(settings::keys::Password, u"old secret", settings::kCurrentUserProfile); }));
    oldmail::writeLegacyMailStorage(
        storageRoot(), "old secret",
        {{"M/Inbox", "Inbox.dbx", oldmail::folderFile({first, second})},
         {"M/Drafts", "Drafts.dbx", oldmail::folderFile({draft})},
         {"M/FoldersTreeFile_SYS", "Folders.dbx", oldmail::folderTree({"Inbox", "Drafts"})}});

    ASSERT_NO_FATAL_FAILURE(openOlderStoragesMailFolders());
    // The two folders, not the folder tree, all checked.
    EXPECT_TRUE(pumpUntil([&] { return checkMarks(windowPixels()) == 2; }, 10'000))
        << checkMarks(windowPixels()) << " folders offered";
    click(kChooserOkX, kChooserOkY);
    ASSERT_TRUE(pumpUntil([&] { return !shownWindows().contains(window_); })) << "the chooser stayed";
    window_ = mainWindow();
    // The chosen folders check the row.
    ASSERT_TRUE(pumpUntil([&] { return checkMarks(windowPixels()) == 1; }, 10'000));
    click(kStartX, kStartY);
    // The box after the run tells how it ended; the conversion's question
    // was the first box.
    QByteArray said;
    pumpUntil(
        [&] {
            said += program_.readAllStandardError();
            return said.count("without a user") >= 2;
        },
        60'000);
    EXPECT_TRUE(said.contains(CLangDictionary::Translate(u"MsgRestoreFinished").toUtf8().c_str()))
        << said.toStdString();
    EXPECT_EQ(testsupport::diff(expected, sim_.snapshot()), "");
}

// Where Nautilus' window goes, right of the main window's list, and a
// point of its file view that the main window never covers.
constexpr int kNautilusX = 400;
constexpr QPoint kDropPoint{740, 300};

// Nautilus as Debian installs it (GTK 4, here on X11) on the desktop's bus,
// showing `folder`.
class Nautilus {
public:
    Nautilus(const QString& display, const std::string& bus, const fs::path& folder) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"WAYLAND_DISPLAY", "DBUS_STARTER_ADDRESS"})
            environment.remove(QString::fromLatin1(name));
        environment.insert(QStringLiteral("DISPLAY"), display);
        environment.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("x11"));
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromStdString(bus));
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.setStandardOutputFile(QProcess::nullDevice());
        process_.start(QStringLiteral("nautilus"), {QStringLiteral("--new-window"), QString::fromStdString(folder)});
    }
    ~Nautilus() {
        process_.kill();
        process_.waitForFinished(5'000);
    }

private:
    QProcess process_;
};

// A stored folder dragged from the restore page into a Nautilus window with
// the mouse (xdotool) is restored and copied there by Nautilus, which asks
// for the drag's data while the pointer hovers over it.
TEST_F(DesktopProgram, AStoredFolderDraggedFromTheRestorePageIntoNautilusArrivesThere) {
    if (QStandardPaths::findExecutable(QStringLiteral("nautilus")).isEmpty())
        GTEST_SKIP() << "nautilus is not installed (scripts/setup --tests installs it)";
    ASSERT_NO_FATAL_FAILURE(targetRemovableDrive());
    fs::create_directories(root_ / "usb");
    fs::create_directories(root_ / "drop");
    root_.write("work/report.txt", "quarterly figures");
    root_.write("work/notes/plan.txt", "the plan");
    ASSERT_NO_FATAL_FAILURE(start());
    apptest::BusClient client(userBus_.address());
    const CString work = root_.at("work");
    ASSERT_EQ(QDBusMessage::ReplyMessage,
              client.call(QStringLiteral("MakeBackup"), {QString::fromStdU16String(work.str())}).type());
    const auto stored = [&] {
        std::error_code error;
        for (const auto& entry : fs::recursive_directory_iterator(root_ / "usb", error)) {
            if (entry.path().filename() != "index_1.dat") continue;
            try {
                if (!Index::FileStorageIndex(CString::fromUtf8(entry.path().string()), 0).find(work).isEnd())
                    return true;
            } catch (const std::exception&) {
                // Read while the program writes it.
            }
        }
        return false;
    };
    ASSERT_TRUE(pumpUntil(stored, 60'000)) << "the backup stored nothing";
    ASSERT_NO_FATAL_FAILURE(openRestorePage());

    Nautilus nautilus(x_.display(), userBus_.address(), root_ / "drop");
    QString files;
    ASSERT_TRUE(pumpUntil(
        [&] {
            files = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                             QStringLiteral("^drop$")})
                        .trimmed();
            return !files.isEmpty();
        },
        60'000))
        << "no Nautilus window";
    xdotool({QStringLiteral("windowmove"), files, QString::number(kNautilusX), QStringLiteral("0")});
    int left = 0, top = 0;
    const QString geometry = xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window_});
    for (const QString& line : geometry.split(QLatin1Char('\n'))) {
        if (line.startsWith(QStringLiteral("X="))) left = line.mid(2).toInt();
        if (line.startsWith(QStringLiteral("Y="))) top = line.mid(2).toInt();
    }

    const fs::path arrived = root_ / "drop/work";
    const auto delivered = [&] {
        std::ifstream report(arrived / "report.txt"), plan(arrived / "notes/plan.txt");
        std::string a, b;
        std::getline(report, a);
        std::getline(plan, b);
        return a == "quarterly figures" && b == "the plan";
    };
    // Nautilus shows its window before its view takes drops: a drag that
    // came too early is made again.
    for (int drag = 0; drag < 3 && !delivered(); ++drag) {
        QStringList steps{QStringLiteral("mousemove"), QString::number(left + kRestoreRowX),
                          QString::number(top + kRestoreRowY), QStringLiteral("mousedown"), QStringLiteral("1")};
        for (int step = 1; step <= 10; ++step) {
            const int x = left + kRestoreRowX + (kDropPoint.x() - left - kRestoreRowX) * step / 10;
            const int y = top + kRestoreRowY + (kDropPoint.y() - top - kRestoreRowY) * step / 10;
            steps << QStringLiteral("sleep") << QStringLiteral("0.2") << QStringLiteral("mousemove")
                  << QString::number(x) << QString::number(y);
        }
        steps << QStringLiteral("sleep") << QStringLiteral("1") << QStringLiteral("mouseup") << QStringLiteral("1");
        xdotool(steps);
        pumpUntil(delivered, 30'000);
    }
    EXPECT_TRUE(delivered()) << "nothing arrived in the Nautilus window";
}

// The XEmbed tray (XembedTray.cpp) on an X server, ended with the object.
// A window manager as a desktop has one: Openbox, which keeps a window above
// the window it is transient for and raises and focuses a window clicked.
class Openbox {
public:
    explicit Openbox(const QString& display) : display_(display) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), display);
        process_.setProcessEnvironment(environment);
        process_.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        if (!process_.waitForStarted(10'000)) return;
        ready_ = pumpUntil([this] {
            return process_.state() == QProcess::Running &&
                   rootProperty("_NET_SUPPORTING_WM_CHECK").contains(QLatin1String("window id"));
        });
        desktops_ = rootProperty("_NET_NUMBER_OF_DESKTOPS").section(QLatin1Char('='), 1).trimmed().toInt();
    }
    ~Openbox() {
        process_.terminate();
        if (!process_.waitForFinished(5'000)) process_.kill();
        process_.waitForFinished(5'000);
    }
    bool ready() const { return ready_ && process_.state() == QProcess::Running; }

    // Returns once the manager has handled what reached the server before
    // (a click): it answers a request for another number of desktops in
    // its turn.
    bool settle() {
        const QString wanted = QString::number(++desktops_);
        runOn(display_, QStringLiteral("xdotool"), {QStringLiteral("set_num_desktops"), wanted});
        return pumpUntil([&] {
            return runOn(display_, QStringLiteral("xdotool"), {QStringLiteral("get_num_desktops")}).trimmed() == wanted;
        });
    }
    // Whether `upper` lies above `lower` in the manager's stacking order.
    bool above(const QString& upper, const QString& lower) {
        const QStringList order = windowList("_NET_CLIENT_LIST_STACKING");
        return order.indexOf(upper) > order.indexOf(lower) && order.contains(lower);
    }
    // Whether `window` is the active window and has the keyboard focus.
    bool focused(const QString& window) {
        const QStringList active = windowList("_NET_ACTIVE_WINDOW");
        return active.contains(window) &&
               runOn(display_, QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}).trimmed() == window;
    }

private:
    QString rootProperty(const char* name) {
        return runOn(display_, QStringLiteral("xprop"),
                     {QStringLiteral("-root"), QStringLiteral("-notype"), QString::fromLatin1(name)});
    }
    // A property's windows, bottom-most first, as decimal ids like
    // xdotool's.
    QStringList windowList(const char* name) {
        QStringList windows;
        const QString text = rootProperty(name).section(QLatin1Char('#'), 1);
        for (const QString& id : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            bool ok = false;
            const qulonglong number = id.trimmed().toULongLong(&ok, 16);
            if (ok && number) windows << QString::number(number);
        }
        return windows;
    }

    QString display_;
    QProcess process_;
    bool ready_ = false;
    int desktops_ = 0;
};

// A window that blocks the main window stays above it under a window
// manager and takes the user whatever they do with the main window: a
// click on it, its activation by the desktop (a task bar or pager), or a
// click on the tray icon.
TEST_F(DesktopProgram, AWindowThatBlocksTheMainWindowStaysAboveItAndTakesItsClicksAndActivation) {
    // The windows are shown to a person.
    testsupport::ScopedEnv interactive{"BRIMVEL_NONINTERACTIVE", nullptr};
    testsupport::ScopedEnv script{"BRIMVEL_MSGBOX_SCRIPT", nullptr};
    const struct {
        const char* name;
        // What the profile holds for it; what the user does to open it.
        std::function<void()> profile;
        std::function<void()> open;
    } cases[] = {
        {"the reminder",
         [] {
             settings::set<settings::backupmode>(settings::keys::BackupMode, settings::BACKUP_REMINDER,
                                                 settings::kCurrentUserProfile);
         },
         [] {}},
        // The target, drive D, is absent: the run asks for it.
        {"a message box",
         [] {
             settings::set<settings::backup_target_type>(settings::keys::BackupTargetType, settings::TARGET_DRIVE,
                                                         settings::kCurrentUserProfile);
             settings::set<CString>(settings::keys::DriveName, u"D", settings::kCurrentUserProfile);
         },
         [this] { click(kStartX, kStartY); }},
        // The settings open at the general backup page, where the file
        // types can be chosen.
        {"the settings' file types",
         [] {
             settings::set<settings::filter_mode>(settings::keys::BackupFilterMode, settings::FILTER_ONLY_LISTED,
                                                  settings::kCurrentUserProfile);
             settings::set<int>(settings::keys::CurrentSettingsPage, 2, settings::kCurrentUserProfile);
         },
         [this] { openSettingsFileTypes(); }},
        {"the wizard", [] {}, [this] { click(kWizardButtonX, kWizardButtonY); }},
    };
    const fs::path profiles = root_ / "config/brimvel/profiles";
    const fs::path original = root_ / "profiles";
    fs::copy(profiles, original);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(profiles);
        fs::copy(original, profiles);
        bool created = false;
        ASSERT_TRUE(settings::initialize(created));
        ASSERT_TRUE(settings::loadUserProfile(CSystem::GetCurrentUserName(), false));
        c.profile();
        ASSERT_TRUE(settings::saveUserProfile(CSystem::GetCurrentUserName()));
        settings::shutdown();
        Openbox manager(x_.display());
        ASSERT_TRUE(manager.ready()) << "Openbox did not start";
        trayHost_.item.clear();
        ASSERT_NO_FATAL_FAILURE(start());
        const QString mainWindow = window_;
        c.open();
        const QString blocking = otherWindow();
        ASSERT_FALSE(blocking.isEmpty()) << "nothing opened";
        // Shown, it comes to the front, with the focus.
        ASSERT_TRUE(pumpUntil([&] { return manager.above(blocking, mainWindow) && manager.focused(blocking); }))
            << "it opened below or without the focus";
        ASSERT_TRUE(pumpUntil([this] { return !trayHost_.item.isEmpty(); })) << "no tray icon registered";

        const struct {
            const char* name;
            std::function<void()> reach;
        } ways[] = {
            {"a click on the main window", [&] { clickOutside(mainWindow, blocking); }},
            {"the desktop activates the main window",
             [&] {
                 xdotool({QStringLiteral("windowactivate"), mainWindow});
             }},
            {"a click on the tray icon",
             [&] {
                 hostBus_.send(QDBusMessage::createMethodCall(trayHost_.item, QStringLiteral("/StatusNotifierItem"),
                                                              QStringLiteral("org.kde.StatusNotifierItem"),
                                                              QStringLiteral("Activate"))
                               << 0 << 0);
             }},
        };
        for (const auto& way : ways) {
            SCOPED_TRACE(way.name);
            way.reach();
            ASSERT_TRUE(manager.settle()) << "Openbox did not answer";
            EXPECT_TRUE(
                pumpUntil([&] { return manager.above(blocking, mainWindow) && manager.focused(blocking); }, 10'000))
                << "the main window came over it or kept the focus";
        }
        program_.kill();
        program_.waitForFinished(5'000);
    }
}

class XembedTray {
public:
    explicit XembedTray(const QString& display) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), display);
        process_.setProcessEnvironment(environment);
        process_.start(QString::fromUtf8(BRIMVEL_XEMBED_TRAY), {});
        if (!process_.waitForStarted(10'000) || !pumpUntil([this] { return process_.canReadLine(); })) return;
        const QList<QByteArray> words = process_.readLine().trimmed().split(' ');
        if (words.size() != 6 || words[0] != "ready") return;
        area_ = QRect(words[1].toInt(), words[2].toInt(), words[3].toInt(), words[4].toInt());
        window_ = QString::fromLatin1(words[5]);
    }
    ~XembedTray() {
        process_.kill();
        process_.waitForFinished(5'000);
    }
    // Its place on the screen; empty when it did not start.
    QRect area() const { return area_; }
    // Where the icon sits when it is the only one.
    QRect onlyIcon() const { return QRect(area_.topLeft() + QPoint(4, 4), QSize(24, 24)); }
    // Its own window, a window of another program than the one tested.
    QString window() const { return window_; }

private:
    QProcess process_;
    QRect area_;
    QString window_;
};

// An X desktop whose tray is an XEmbed one: a right click on the program's
// icon opens its menu at the icon, however far from it the pointer was when
// the program last saw it, and the menu goes with Escape or with a click
// elsewhere, while the program's window stays hidden and another program has
// the keyboard focus.
TEST_F(DesktopProgram, InAnXembedTrayARightClickOpensTheMenuAtTheIconAndEscapeOrAClickElsewhereClosesIt) {
    ASSERT_TRUE(hostBus_.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher")));
    const XembedTray tray(x_.display());
    ASSERT_FALSE(tray.area().isEmpty()) << "the tray did not start";
    ASSERT_NO_FATAL_FAILURE(start());
    // The windows of the program outside the tray.
    const auto ownWindows = [&] {
        QStringList windows = shownWindows();
        windows.removeIf([&](const QString& window) { return tray.area().contains(geometry(window)); });
        return windows;
    };
    ASSERT_TRUE(pumpUntil([&] { return shownWindows().size() > ownWindows().size(); })) << "the icon did not dock";
    // The program lives in the tray with its window hidden; the pointer it
    // saw last was on the close box.
    click(kCloseBoxX, kCloseBoxY);
    ASSERT_TRUE(pumpUntil([this] { return !windowShown(); })) << "the close box did not hide the window";
    const QRect icon = tray.onlyIcon();
    const struct {
        const char* name;
        QStringList closing;
    } cases[] = {
        // The pointer goes onto the menu first: outside the focus window, where
        // only a keyboard grab still takes the key.
        {"Escape",
         {QStringLiteral("mousemove"), QStringLiteral("--window"), QStringLiteral("MENU"), QStringLiteral("4"),
          QStringLiteral("4"), QStringLiteral("key"), QStringLiteral("Escape")}},
        {"a click elsewhere",
         {QStringLiteral("mousemove"), QStringLiteral("100"), QStringLiteral("100"), QStringLiteral("click"),
          QStringLiteral("1")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), tray.window()});
        xdotool({QStringLiteral("mousemove"), QString::number(icon.center().x()), QString::number(icon.center().y()),
                 QStringLiteral("click"), QStringLiteral("3")});
        QString menu;
        ASSERT_TRUE(pumpUntil([&] {
            const QStringList windows = ownWindows();
            menu = windows.isEmpty() ? QString() : windows.front();
            return !menu.isEmpty();
        })) << "no menu after the right click";
        const QRect shown = geometry(menu);
        EXPECT_TRUE(shown.adjusted(-1, -1, 1, 1).intersects(icon))
            << "the menu at " << shown.x() << "," << shown.y() << " " << shown.width() << "x" << shown.height()
            << ", the icon at " << icon.x() << "," << icon.y();
        xdotool(QStringList(c.closing).replaceInStrings(QStringLiteral("MENU"), menu));
        EXPECT_TRUE(pumpUntil([&] { return ownWindows().isEmpty(); }, 10'000)) << "the menu stayed";
        EXPECT_EQ(QProcess::Running, program_.state());
    }
}

// An XEmbed tray, a right click on the icon, Escape, and a right click again
// within the double-click time: the second press opens the menu as the first
// did. The desktop's double-click time is a minute here (KDE's setting, which
// Qt reads), so the test's own pace cannot take the second press out of it;
// the pointer stays on the icon, as a move away would end the double click.
TEST_F(DesktopProgram, InAnXembedTrayASecondRightClickWithinTheDoubleClickTimeOpensTheMenuAgain) {
    root_.write("config/kdeglobals", "[KDE]\nDoubleClickInterval=60000\n");
    const testsupport::ScopedEnv theme{"QT_QPA_PLATFORMTHEME", "kde"};
    const testsupport::ScopedEnv session{"KDE_SESSION_VERSION", "5"};
    ASSERT_TRUE(hostBus_.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher")));
    const XembedTray tray(x_.display());
    ASSERT_FALSE(tray.area().isEmpty()) << "the tray did not start";
    ASSERT_NO_FATAL_FAILURE(start());
    const auto ownWindows = [&] {
        QStringList windows = shownWindows();
        windows.removeIf([&](const QString& window) { return tray.area().contains(geometry(window)); });
        return windows;
    };
    ASSERT_TRUE(pumpUntil([&] { return shownWindows().size() > ownWindows().size(); })) << "the icon did not dock";
    click(kCloseBoxX, kCloseBoxY);
    ASSERT_TRUE(pumpUntil([this] { return !windowShown(); })) << "the close box did not hide the window";
    const QPoint icon = tray.onlyIcon().center();
    xdotool({QStringLiteral("mousemove"), QString::number(icon.x()), QString::number(icon.y())});
    for (int press = 1; press <= 2; ++press) {
        SCOPED_TRACE(press);
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), tray.window()});
        xdotool({QStringLiteral("click"), QStringLiteral("3")});
        ASSERT_TRUE(pumpUntil([&] { return !ownWindows().isEmpty(); })) << "no menu after the right click";
        xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        ASSERT_TRUE(pumpUntil([&] { return ownWindows().isEmpty(); }, 10'000)) << "the menu stayed";
    }
    EXPECT_EQ(QProcess::Running, program_.state());
}

// A close request while the program's menu is open in an XEmbed tray, the
// program's window shown or hidden: the logout's signal, or the second start
// that asks the running program to end. The menu goes as its loop ends, and
// the program ends the usual way, with the click before it saved.
TEST_F(DesktopProgram, ASignalWithTheTrayMenuOpenEndsTheMenuAndTheProgramWithZero) {
    ASSERT_TRUE(hostBus_.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher")));
    const XembedTray tray(x_.display());
    ASSERT_FALSE(tray.area().isEmpty()) << "the tray did not start";
    const struct {
        const char* name;
        bool hidden;
        bool unload;
    } cases[] = {
        {"SIGTERM, the window shown", false, false},
        {"SIGTERM, the window hidden", true, false},
        {"-UnloadInvisible, the window hidden", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(start());
        // Whether a shown window of the program other than the main window
        // lies inside the tray, or touches the place `at` outside it.
        const auto shown = [&](bool inTray, const QRect& at) {
            const QStringList windows = shownWindows();
            return std::any_of(windows.begin(), windows.end(), [&](const QString& window) {
                const QRect place = geometry(window);
                if (window == window_ || tray.area().contains(place) != inTray) return false;
                return inTray || place.adjusted(-1, -1, 1, 1).intersects(at);
            });
        };
        ASSERT_TRUE(pumpUntil([&] { return shown(true, {}); })) << "the icon did not dock";
        clickWorkCheckMark();
        if (c.hidden) {
            click(kCloseBoxX, kCloseBoxY);
            ASSERT_TRUE(pumpUntil([this] { return !windowShown(); })) << "the close box did not hide the window";
        }
        const QRect icon = tray.onlyIcon();
        // As a user's click does, the right click reaches the tray with the
        // focus there, not still in the window the check mark was clicked in.
        // The menu is known by its place at the icon: the pointer rested on
        // the check mark, and the list's tip for it comes a second later and
        // goes as the pointer leaves, so no count of the windows tells it.
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), tray.window()});
        xdotool({QStringLiteral("mousemove"), QString::number(icon.center().x()), QString::number(icon.center().y()),
                 QStringLiteral("click"), QStringLiteral("3")});
        ASSERT_TRUE(pumpUntil([&] { return shown(false, icon); })) << "no menu after the right click";
        QProcess unload;
        if (c.unload) {
            unload.setProcessEnvironment(program_.processEnvironment());
            unload.start(programFile_, {QStringLiteral("-UnloadInvisible")});
        } else {
            signalProgram(SIGTERM);
        }
        EXPECT_EQ(0, ended(10'000)) << program_.readAllStandardError().toStdString();
        if (c.unload) {
            EXPECT_TRUE(pumpUntil([&] { return unload.state() == QProcess::NotRunning; }, 10'000));
            EXPECT_EQ(0, unload.exitCode()) << unload.readAllStandardError().toStdString();
        }
        EXPECT_FALSE(storedChecked());
        if (program_.state() != QProcess::NotRunning) {
            program_.kill();
            program_.waitForFinished(5'000);
        }
        if (unload.state() != QProcess::NotRunning) {
            unload.kill();
            unload.waitForFinished(5'000);
        }
        // The next case starts with the mark checked again.
        bool created = false;
        ASSERT_TRUE(settings::initialize(created));
        ASSERT_TRUE(settings::loadUserProfile(CSystem::GetCurrentUserName(), false));
        settings::tools::SaveBackupList({{root_.at("work"), true, 0}});
        ASSERT_TRUE(settings::saveUserProfile(CSystem::GetCurrentUserName()));
        settings::shutdown();
    }
}

}  // namespace
