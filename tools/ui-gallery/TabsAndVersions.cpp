/*
 * Makes two pictures: a tab strip on a skinned panel with one tab current and another hovered, and
 * the version menu opened over an owner window and captured while it is up. The menu needs
 * settings, so a scratch settings store lives in a temporary folder for the length of the capture
 * and is shut down afterwards. The capture runs from a zero-delay timer inside the menu's own
 * tracking. It steers the menu with keys, takes the picture and closes the menu.
 */
#include "TabsAndVersions.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include "GalleryWindows.h"
#include "platform/time/CTime.h"
#include "platform/time/FileTime.h"
#include "platform_gui/ui/Window.h"
#include "prettyui/BitmapDC.h"
#include "prettyui/GradientBackground.h"
#include "prettyui/SkinTabControl.h"
#include "prettyui/VersionMenu.h"
#include "settings/ProfileManager.h"
#include "settings/Settings.h"
#include "settings/SettingsKeys.h"

namespace {

using namespace PrettyUI;

const CRect kStripPopup(40, 40, 563, 120);

// The page container's place: a skinned panel under the strip.
class PageWnd : public BackgroundWnd {
public:
    PageWnd() : BackgroundWnd(kStripPopup.Size()) {
        BitmapDC dc(nullptr, m_spBackgroundImage->GetHandle());
        Helpers::IGradientBackground::DrawPanel(dc.GetDC(), 0, 0, kStripPopup.Width(), kStripPopup.Height());
    }
};

// Settings of a user of their own in a scratch folder, for the date format
// the menu writes its times in.
class ScratchSettings {
public:
    ScratchSettings() {
        // All four XDG base folders point at the temporary folder before settings::initialize
        // runs, so paths built from them land in the scratch folder.
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
            qputenv(name, QFile::encodeName(folder_.path()));
        bool created = false;
        // initialize runs only if the temporary folder was made. Otherwise running_ stays false
        // and the destructor skips shutdown.
        running_ = folder_.isValid() && settings::initialize(created);
        if (!running_) return;
        // A profile named "gallery" is created and written as the current user into the common
        // profile.
        settings::details::ProfileManager::check()->create(u"gallery");
        settings::set<CString>(settings::keys::CurrentUser, u"gallery", settings::kCommonProfile);
    }
    ~ScratchSettings() {
        if (running_) settings::shutdown();
    }
    bool running() const { return running_; }

private:
    QTemporaryDir folder_;
    bool running_ = false;
};

// Builds a local time from the calendar fields with seconds at zero, then converts it to a
// FILETIME through time_t.
FILETIME localTime(int year, int month, int day, int hour, int minute) {
    return platform::fileTimeFromTimeT(CTime(year, month, day, hour, minute, 0).GetTime());
}

}  // namespace

std::vector<std::unique_ptr<CWnd>> tabStrip() {
    std::vector<std::unique_ptr<CWnd>> windows;
    auto page = std::make_unique<PageWnd>();
    page->CreateEx(0, nullptr, u"Tab strip", WS_POPUP, kStripPopup, nullptr, 0);
    auto strip = std::make_unique<Controls::CSkinTabControl>();
    strip->Create(page.get(), 4485, CRect(10, 10, 513, 35));
    for (const char16_t* key : {u"MsgMyDocs", u"MsgMyDesktop", u"MsgOutlookFolders", u"MsgBackupLog"})
        strip->AddTab(key);
    // Index 1 is the second of the four tabs.
    strip->SetCurSel(1);
    page->ShowWindow(SW_SHOWNA);
    // The mouse over the third tab.
    strip->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(200, 8));
    // Forces the pending paint now, after the hover message has been handled.
    strip->UpdateWindow();
    windows.push_back(std::move(page));
    windows.push_back(std::move(strip));
    return windows;
}

// The scratch settings, the owner and the menu all live on this stack frame until TrackPopupMenu
// returns, and shown is filled from inside that call.
QImage skinVersionMenu(QImage (*picture)()) {
    ScratchSettings scratch;
    if (!scratch.running()) return QImage();
    PaneWnd owner;
    owner.CreateEx(0, nullptr, u"Versions", WS_POPUP, CRect(40, 40, 300, 200), nullptr, 0);
    owner.ShowWindow(SW_SHOWNA);
    CVersionMenu menu(backup::VersionTimes{localTime(2026, 11, 2, 9, 15), localTime(2026, 11, 20, 18, 40),
                                           localTime(2026, 12, 12, 8, 5)});
    // Returns an empty image when the menu cannot be built.
    if (!menu.Build()) return QImage();
    const POINT at{80, 70};
    QImage shown;
    // Queued with zero delay, so it runs once the menu's tracking is processing events and the
    // menu is open. It captures locals by reference, which stay valid because they outlive the
    // tracking call.
    QTimer::singleShot(0, [&] {
        QWidget* widget = platform::gui::windowWidget(owner);
        // Down from nothing reaches the title, twice more the second time.
        for (int i = 0; i < 3; ++i) {
            QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
            QApplication::sendEvent(widget, &down);
        }
        // Lets the moves caused by the key presses be handled and painted before the picture is
        // taken.
        QApplication::processEvents();
        shown = picture();
        // Escape closes the menu so TrackPopupMenu can return. TPM_RETURNCMD | TPM_NONOTIFY keep
        // any command from reaching the owner.
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(widget, &escape);
    });
    menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_RETURNCMD | TPM_NONOTIFY, at.x, at.y, &owner);
    return shown;
}
