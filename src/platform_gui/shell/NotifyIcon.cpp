// Shell_NotifyIconW over QSystemTrayIcon.
#include "NotifyIcon.h"

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QMenu>
#include <QMouseEvent>
#include <QSystemTrayIcon>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <utility>

#include "platform/shell/IconProvider.h"
#include "platform_gui/gdi/Icons.h"
#include "platform_gui/ui/CMenu.h"
#include "platform_gui/ui/MenuObject.h"
#include "platform_gui/ui/WindowObject.h"

namespace platform::gui {
namespace {

constexpr int kTrayIconSize = 32;

NotifyIconService* installed = nullptr;

QIcon toQIcon(HICON icon) {
    IconImage image;
    if (!icon || !iconImageAt(icon, kTrayIconSize, kTrayIconSize, image)) return {};
    QImage picture(image.width, image.height, QImage::Format_ARGB32);
    for (int y = 0; y < image.height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(picture.scanLine(y));
        for (int x = 0; x < image.width; ++x) {
            const uint32_t pixel = image.argb[static_cast<size_t>(y) * static_cast<size_t>(image.width) + x];
            // Icons without alpha leave the fourth byte 0: opaque unless masked.
            const uint32_t alpha = pixel >> 24 ? pixel : (pixel | 0xFF000000u);
            row[x] = isMasked(image, x, y) ? 0u : alpha;
        }
    }
    return QIcon(QPixmap::fromImage(picture));
}

QString tipText(const NOTIFYICONDATAW& data) {
    const size_t capacity = std::size(data.szTip);
    size_t length = 0;
    while (length < capacity && data.szTip[length]) ++length;
    return QString::fromUtf16(data.szTip, static_cast<qsizetype>(length));
}

// Where a click on the icon was. The clicks on an XEmbed tray's icon never
// pass the window layer, so its last pointer is wherever the pointer last was
// over one of the program's windows: the X server is asked instead, and the
// answer kept on the icon when the pointer has left it meanwhile.
QPoint clickPoint(const QSystemTrayIcon& icon) {
    const QPoint pointer = QCursor::pos();
    const QRect area = icon.geometry();
    if (!area.isValid()) return pointer;
    return QPoint(std::clamp(pointer.x(), area.left(), area.right()),
                  std::clamp(pointer.y(), area.top(), area.bottom()));
}

// A host that shows the item's menu itself (StatusNotifierItem).
bool hostShowsMenus() {
    const QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    return bus && bus->isServiceRegistered(QStringLiteral("org.kde.StatusNotifierWatcher")).value();
}

// A second right press on an XEmbed tray's icon within the double-click time
// reaches the icon's window as a double click alone, which QSystemTrayIcon
// passes on for the left button only: it is taken here as the context
// request the press is. The icon's window is known by its place, which is
// what the icon's geometry answers.
class RightDoubleClicks final : public QObject {
public:
    RightDoubleClicks(const QSystemTrayIcon& icon, std::function<void()> request)
        : icon_(icon), request_(std::move(request)) {
        QCoreApplication::instance()->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::MouseButtonDblClick) return false;
        const auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || !widget->isWindow() || static_cast<QMouseEvent*>(event)->button() != Qt::RightButton)
            return false;
        const QRect place(widget->mapToGlobal(QPoint(0, 0)), widget->size());
        if (place != icon_.geometry()) return false;
        request_();
        return true;
    }

private:
    const QSystemTrayIcon& icon_;
    std::function<void()> request_;
};

struct TrayEntry {
    std::unique_ptr<QSystemTrayIcon> icon;
    std::unique_ptr<QMenu> menu;
    std::unique_ptr<RightDoubleClicks> rightDoubleClicks;
    UINT callback = 0;
    // A StatusNotifierItem host: a left click arrives as Trigger and no
    // double click ever comes, so Trigger does what the double click does.
    bool triggerOpens = false;
};

class QtNotifyIcons final : public NotifyIconService {
public:
    BOOL notify(DWORD message, const NOTIFYICONDATAW& data) override {
        const Key key{data.hWnd, data.uID};
        const auto found = icons_.find(key);
        switch (message) {
            case NIM_ADD:
                if (found != icons_.end() || !QSystemTrayIcon::isSystemTrayAvailable()) return FALSE;
                add(key, data);
                return TRUE;
            case NIM_MODIFY:
                if (found == icons_.end()) return FALSE;
                apply(found->second, data);
                return TRUE;
            case NIM_DELETE:
                if (found == icons_.end()) return FALSE;
                icons_.erase(found);
                return TRUE;
            default:
                return FALSE;
        }
    }

private:
    using Key = std::pair<HWND, UINT>;

    static void apply(TrayEntry& entry, const NOTIFYICONDATAW& data) {
        if (data.uFlags & NIF_MESSAGE) entry.callback = data.uCallbackMessage;
        if (data.uFlags & NIF_ICON) entry.icon->setIcon(toQIcon(data.hIcon));
        if (data.uFlags & NIF_TIP) entry.icon->setToolTip(tipText(data));
    }

    void add(const Key& key, const NOTIFYICONDATAW& data) {
        TrayEntry& entry = icons_[key];
        entry.icon = std::make_unique<QSystemTrayIcon>();
        apply(entry, data);
        QObject::connect(entry.icon.get(), &QSystemTrayIcon::activated,
                         [this, key](QSystemTrayIcon::ActivationReason reason) { activated(key, reason); });
        if (hostShowsMenus()) {
            entry.triggerOpens = true;
            attachMenu(key, entry);
        } else {
            entry.rightDoubleClicks = std::make_unique<RightDoubleClicks>(
                *entry.icon, [this, key] { activated(key, QSystemTrayIcon::Context); });
        }
        entry.icon->show();
    }

    void activated(const Key& key, QSystemTrayIcon::ActivationReason reason) {
        const auto found = icons_.find(key);
        if (found == icons_.end() || !found->second.callback) return;
        const bool opens = reason == QSystemTrayIcon::DoubleClick ||
                           (reason == QSystemTrayIcon::Trigger && found->second.triggerOpens);
        const UINT mouse = opens ? WM_LBUTTONDBLCLK : reason == QSystemTrayIcon::Context ? WM_RBUTTONDOWN : 0;
        // The window opens its menu at the cursor, as it would on the click's
        // own system.
        if (mouse == WM_RBUTTONDOWN) pointerFromOutside(clickPoint(*found->second.icon));
        if (mouse) PostMessageW(key.first, found->second.callback, key.second, mouse);
    }

    // The host opens the menu: the window is asked for it as on a right
    // click, and the menu it would track becomes this one's entries.
    void attachMenu(const Key& key, TrayEntry& entry) {
        entry.menu = std::make_unique<QMenu>();
        QMenu* menu = entry.menu.get();
        QObject::connect(menu, &QMenu::aboutToShow, [this, key, menu] {
            const auto found = icons_.find(key);
            if (found == icons_.end() || !found->second.callback) return;
            menu->clear();
            setMenuTrackRedirect([key, menu](HMENU tracked) { fill(*menu, tracked, key.first); });
            SendMessageW(key.first, found->second.callback, key.second, WM_RBUTTONDOWN);
            setMenuTrackRedirect(nullptr);
        });
        entry.icon->setContextMenu(menu);
    }

    static void fill(QMenu& menu, HMENU tracked, HWND owner) {
        const auto object = menuObject(tracked);
        if (!object) return;
        for (const MenuItem& item : object->items) {
            if (item.flags & MF_SEPARATOR) {
                menu.addSeparator();
                continue;
            }
            const WPARAM command = static_cast<WPARAM>(item.id);
            QAction* action = menu.addAction(QString::fromUtf16(item.text.GetString(), item.text.GetLength()));
            QObject::connect(action, &QAction::triggered,
                             [owner, command] { PostMessageW(owner, WM_COMMAND, command, 0); });
        }
    }

    std::map<Key, TrayEntry> icons_;
};

}  // namespace

void setNotifyIconService(NotifyIconService* service) {
    installed = service;
}

NotifyIconService* notifyIconService() {
    return installed;
}

}  // namespace platform::gui

BOOL Shell_NotifyIconW(DWORD message, NOTIFYICONDATAW* data) {
    using namespace platform::gui;
    if (!data) return FALSE;
    if (NotifyIconService* service = notifyIconService()) return service->notify(message, *data);
    // Kept to the process's end: tray icons must not be torn down after the
    // application object is gone.
    static QtNotifyIcons* const desktop = new QtNotifyIcons;
    return desktop->notify(message, *data);
}
