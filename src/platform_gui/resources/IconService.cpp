/*
 * Works out how a path or shell place is drawn and gives that drawing one index in the two system
 * image lists. describe turns the path into a native path and classifies it with the MIME
 * database: by name only when SHGFI_USEFILEATTRIBUTES is set, otherwise by lstat and, for a
 * regular file, by name and first bytes. It then picks a Look of candidate icons. indexFor caches
 * each look by its candidate string; on a miss, render runs on the UI thread, takes the first icon
 * that exists and rasterises it at 16 and 32, and addIcon appends both sizes under one key. The
 * mutex guards both maps and is released while rendering.
 */
#include "IconService.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

#include <QApplication>
#include <QCoreApplication>
#include <QIcon>
#include <QImage>
#include <QMimeDatabase>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QThread>

#include "Resources.h"
#include "platform/devices/Drives.h"
#include "platform/files/FileApi.h"
#include "platform/messages/UiDispatcher.h"
#include "platform/text/Utf.h"
#include "platform_gui/gdi/ImageList.h"

namespace platform::gui {

// What an item is drawn with, best first: the theme's icons of its kind,
// the program's own icon of the kind, Qt's built-in picture of the kind.
// Without any of them the item gets the program's icon 4110.
struct IconService::Look {
    // Theme icon names tried in order; an empty name is skipped.
    std::vector<QString> themeNames;
    // 0 means no program icon is tried.
    UINT programIcon = 0;
    // -1 means no Qt picture is tried, because standardIcon returns a null icon for negatives.
    int standardPixmap = -1;
};

namespace {

using Look = IconService::Look;

// Enough of a file's start for the MIME database's content rules.
constexpr size_t kSniffBytes = 16384;
// Same "#<id>" form render gives program icons, so a look naming this id as its program icon
// shares the fallback's index.
const QString kFallbackKey = QStringLiteral("#4110");

// What describeItem finds: the MIME type gives the type name shown, the look gives the icon.
struct Item {
    QMimeType type;
    Look look;
};

// The program's icons of the drive kinds: 6000 + the shell's icon number.
constexpr UINT kUnknownDriveIcon = 6054;
constexpr UINT kUsbDriveIcon = 6007;
constexpr UINT kFixedDriveIcon = 6009;
constexpr UINT kNetworkDriveIcon = 6010;
constexpr UINT kOpticalDriveIcon = 6012;
constexpr UINT kRamDiskIcon = 6013;

Look folderLook() {
    return {{QStringLiteral("folder")}, 0, QStyle::SP_DirIcon};
}

// Computer gets the computer icons; any other place is drawn as the network, with the network
// drive's program icon as its second choice.
Look placeLook(ShellPlace place) {
    if (place == ShellPlace::Computer) return {{QStringLiteral("computer")}, 0, QStyle::SP_ComputerIcon};
    return {{QStringLiteral("network-workgroup"), QStringLiteral("network-server")},
            kNetworkDriveIcon,
            QStyle::SP_DriveNetIcon};
}

// An unknown drive kind still gets the hard-disk theme and Qt pictures, but its own program icon.
Look driveLook(const drives::Volume& volume) {
    switch (volume.kind) {
        case DRIVE_REMOVABLE: {
            Look look{{QStringLiteral("drive-removable-media")}, kUsbDriveIcon, QStyle::SP_DriveFDIcon};
            // A USB removable drive tries the USB-specific theme icon first and keeps the generic
            // removable one as its next choice.
            if (volume.bus == BusTypeUsb)
                look.themeNames.insert(look.themeNames.begin(), QStringLiteral("drive-removable-media-usb"));
            return look;
        }
        case DRIVE_CDROM:
            return {{QStringLiteral("drive-optical")}, kOpticalDriveIcon, QStyle::SP_DriveCDIcon};
        case DRIVE_REMOTE:
            return {{QStringLiteral("folder-remote"), QStringLiteral("network-server")},
                    kNetworkDriveIcon,
                    QStyle::SP_DriveNetIcon};
        case DRIVE_RAMDISK:
            return {{QStringLiteral("drive-harddisk")}, kRamDiskIcon, QStyle::SP_DriveHDIcon};
        case DRIVE_FIXED:
            return {{QStringLiteral("drive-harddisk")}, kFixedDriveIcon, QStyle::SP_DriveHDIcon};
        default:
            return {{QStringLiteral("drive-harddisk")}, kUnknownDriveIcon, QStyle::SP_DriveHDIcon};
    }
}

QString qtText(const std::string& native) {
    return QString::fromUtf8(native.data(), static_cast<qsizetype>(native.size()));
}

// The type's own icon name, then its generic one only when it differs, so the theme is never asked
// for the same name twice.
std::vector<QString> namesOf(const QMimeType& type) {
    std::vector<QString> names{type.iconName()};
    if (type.genericIconName() != type.iconName()) names.push_back(type.genericIconName());
    return names;
}

// The first bytes of a regular file, read without following a link or
// waiting on a device.
QByteArray fileStart(const std::string& native) {
    // O_NOFOLLOW fails on a symbolic link instead of reading its target, and O_NONBLOCK keeps the
    // open and reads from waiting; any open failure gives an empty array.
    const int fd = ::open(native.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {};
    QByteArray bytes(static_cast<qsizetype>(kSniffBytes), '\0');
    qsizetype total = 0;
    // Reads until the buffer is full or the file ends; EINTR retries, and any other error or a
    // zero read stops with what was read so far.
    while (total < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + total, static_cast<size_t>(bytes.size() - total));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        total += got;
    }
    ::close(fd);
    // Shrinks to the bytes actually read, so a short file is not padded with zeros for the content
    // match.
    bytes.truncate(total);
    return bytes;
}

// The look of the root of a volume of the drive table; false for any other
// path. The trees name a folder with a trailing separator.
bool driveLookOf(CString path, Look& look) {
    while (path.GetLength() > 1 && path[path.GetLength() - 1] == u'/') path.Truncate(path.GetLength() - 1);
    // Trailing slashes are dropped above but a lone "/" is kept, so the root mount point can still
    // match; the first volume whose mount point equals the path wins.
    for (const drives::Drive& drive : drives::driveTable()) {
        if (drive.volume.mountPoint != path) continue;
        look = driveLook(drive.volume);
        return true;
    }
    return false;
}

// False only when lstat fails. With SHGFI_USEFILEATTRIBUTES the disk is not touched, and the
// caller's attributes decide between folder and file.
bool describeItem(const CString& path, const std::string& native, DWORD attributes, UINT flags, Item& item) {
    static const QMimeDatabase database;
    // The last path component: with no slash, find_last_of gives npos, and npos + 1 wraps to 0, so
    // the whole string is used.
    const QString name = qtText(native.substr(native.find_last_of('/') + 1));
    if (flags & SHGFI_USEFILEATTRIBUTES) {
        const bool folder = attributes & FILE_ATTRIBUTE_DIRECTORY;
        item.type = folder ? database.mimeTypeForName(QStringLiteral("inode/directory"))
                           : database.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
        // Look{namesOf(...)} leaves programIcon 0 and standardPixmap -1, so a file whose theme has
        // no icon goes straight to the fallback icon.
        item.look = folder ? folderLook() : Look{namesOf(item.type)};
        return true;
    }
    struct stat status {};
    // lstat, not stat, so a symbolic link is described as a link and not followed.
    if (::lstat(native.c_str(), &status) != 0) return false;
    if (S_ISDIR(status.st_mode)) {
        item.type = database.mimeTypeForName(QStringLiteral("inode/directory"));
        // A folder that is a drive table mount point gets its drive look; any other folder gets
        // the plain folder look.
        if (!driveLookOf(path, item.look)) item.look = folderLook();
        return true;
    }
    if (S_ISREG(status.st_mode)) {
        item.type = database.mimeTypeForFileNameAndData(name, fileStart(native));
    } else {
        // Anything not matched by the tests before it is taken as a block device.
        const char* kind = S_ISLNK(status.st_mode)    ? "inode/symlink"
                           : S_ISFIFO(status.st_mode) ? "inode/fifo"
                           : S_ISSOCK(status.st_mode) ? "inode/socket"
                           : S_ISCHR(status.st_mode)  ? "inode/chardevice"
                                                      : "inode/blockdevice";
        item.type = database.mimeTypeForName(QString::fromLatin1(kind));
    }
    item.look = Look{namesOf(item.type)};
    return true;
}

// Runs `work` on the UI thread; false when there is none to reach.
bool onUiThread(const std::function<void()>& work) {
    // Without a Qt application there is no UI thread to run on.
    const QCoreApplication* application = QCoreApplication::instance();
    if (!application) return false;
    // On the UI thread already, the work runs directly without the dispatcher.
    if (QThread::currentThread() == application->thread()) {
        work();
        return true;
    }
    UiDispatcher* dispatcher = uiDispatcher();
    // From another thread the work goes through the dispatcher's sendSync; false when no
    // dispatcher is installed or the send reports failure.
    return dispatcher && dispatcher->sendSync(work);
}

// The icon at size x size, composited over white, masked where its alpha is
// below 128.
IconImage renderIcon(const QIcon& icon, int size) {
    // A pixel ratio of 1.0 asks for exactly size pixels; the theme may still give a smaller
    // pixmap, which is centred below.
    const QPixmap pixmap = icon.pixmap(QSize(size, size), 1.0);
    QImage square(size, size, QImage::Format_ARGB32);
    square.fill(Qt::transparent);
    {
        QPainter painter(&square);
        // Source mode copies the pixmap's alpha as it is, instead of blending it onto the
        // transparent fill.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        const QImage picture = pixmap.toImage();
        // Centring example: a 12x12 picture in a 16 square lands at (2, 2).
        painter.drawImage((size - picture.width()) / 2, (size - picture.height()) / 2, picture);
    }
    IconImage image;
    image.width = image.height = size;
    // One mask bit per pixel, with each row padded to whole bytes: 16 pixels take 2 bytes and 32
    // pixels take 4.
    const size_t rowBytes = (static_cast<size_t>(size) + 7) / 8;
    image.mask.assign(rowBytes * size, 0);
    for (int y = 0; y < size; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(square.constScanLine(y));
        for (int x = 0; x < size; ++x) {
            const int alpha = qAlpha(row[x]);
            // Masked pixels get colour 0 and a set mask bit, most significant bit first: x = 10
            // sets bit 0x20 of the row's second byte.
            if (alpha < 128) {
                image.argb.push_back(0);
                image.mask[y * rowBytes + x / 8] |= 0x80 >> (x % 8);
                continue;
            }
            // Blends over white with rounding: a channel of 0 at alpha 128 gives (0 + 255*127 +
            // 127) / 255 = 127.
            const auto over = [alpha](int c) { return (c * alpha + 255 * (255 - alpha) + 127) / 255; };
            // Stored opaque, because qRgb sets alpha to 255; transparency lives only in the mask.
            image.argb.push_back(qRgb(over(qRed(row[x])), over(qGreen(row[x])), over(qBlue(row[x]))));
        }
    }
    return image;
}

// Loads the program icon at the given size without LR_SHARED, so the handle is new; it is copied
// into image and then destroyed.
bool programImage(UINT id, int size, IconImage& image) {
    const auto icon =
        static_cast<HICON>(LoadImageW(AfxGetResourceHandle(), MAKEINTRESOURCEW(id), IMAGE_ICON, size, size, 0));
    const bool loaded = platform::iconImage(icon, image);
    DestroyIcon(icon);
    return loaded;
}

// Qt's own picture of a kind; null without a widget style to ask.
QIcon standardIcon(int pixmap) {
    // A negative number means the look has no Qt picture, and a plain QCoreApplication has no
    // style to ask.
    if (pixmap < 0 || !qobject_cast<QApplication*>(QCoreApplication::instance())) return {};
    return QApplication::style()->standardIcon(static_cast<QStyle::StandardPixmap>(pixmap));
}

}  // namespace

// Both lists start with room for 64 icons and grow by 64. An index matches in both because addIcon
// adds each icon to both in the same call.
IconService::IconService()
    : small_(ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 64, 64)),
      large_(ImageList_Create(32, 32, ILC_COLOR32 | ILC_MASK, 64, 64)) {}

IconService::~IconService() {
    ImageList_Destroy(small_);
    ImageList_Destroy(large_);
}

// SHGFI_SMALLICON picks the 16x16 list; any other flags pick the 32x32 one.
HIMAGELIST IconService::systemImageList(UINT flags) const {
    return (flags & SHGFI_SMALLICON) ? small_ : large_;
}

// Fails on an empty path, a path nativePath cannot convert, one lstat cannot read, or a look with
// no icon to be had.
bool IconService::describe(const CString& path, DWORD attributes, UINT flags, ShellItemInfo& info) const {
    std::string native;
    Item item;
    if (path.IsEmpty() || !nativePath(path.GetString(), native) || !describeItem(path, native, attributes, flags, item))
        return false;
    if (!imageOf(item.look, flags, info)) return false;
    const int slash = path.ReverseFind(u'/');
    // The display name is the text after the last slash; a path that ends in a slash, or has none,
    // is shown whole, so "/media/usb/" stays "/media/usb/".
    info.displayName = slash >= 0 && slash + 1 < path.GetLength() ? path.Mid(slash + 1) : path;
    // The type name is the MIME database's description of the type.
    info.typeName = CString(item.type.comment().toStdU16String());
    return true;
}

bool IconService::describePlace(ShellPlace place, UINT flags, ShellItemInfo& info) const {
    return imageOf(placeLook(place), flags, info);
}

// info.icon comes from the list the flags select, so SHGFI_SMALLICON decides the size returned;
// the index is the same for both.
bool IconService::imageOf(const Look& look, UINT flags, ShellItemInfo& info) const {
    const int index = indexFor(look);
    if (index < 0 || !imageListImage(systemImageList(flags), index, info.icon)) return false;
    info.systemIconIndex = index;
    return true;
}

int IconService::indexFor(const Look& look) const {
    QString candidates;
    for (const QString& name : look.themeNames) candidates += name + u'\n';
    // Every candidate of the look joined into one cache key, for example "folder\n#0@<SP_DirIcon>"
    // for a folder; looks with identical candidates share one lookup.
    candidates += QStringLiteral("#%1@%2").arg(look.programIcon).arg(look.standardPixmap);
    {
        // A look seen before returns its index without reaching the UI thread, so other threads
        // need the dispatcher only for new looks.
        std::lock_guard lock(mutex_);
        const auto found = resolved_.find(candidates);
        if (found != resolved_.end()) return indexes_.at(found->second);
    }
    QString key;
    IconImage small, large;
    // Rendering runs with the mutex released, so cached lookups from other threads are not held
    // up. Two threads may render the same look; the re-check below keeps one index per key.
    const bool reached = onUiThread([&] { key = render(look, small, large); });
    // No UI thread, or no icon at all, gives -1 and caches nothing, so a later call tries again.
    if (!reached || key.isEmpty()) return -1;
    std::lock_guard lock(mutex_);
    auto known = indexes_.find(key);
    // A key already indexed, reached through a different look, reuses its index instead of adding
    // the icon a second time.
    if (known == indexes_.end()) known = indexes_.emplace(key, addIcon(small, large)).first;
    // Records the key this look resolved to, so the fast path above finds it next time.
    resolved_[candidates] = key;
    return known->second;
}

QString IconService::render(const Look& look, IconImage& small, IconImage& large) {
    for (const QString& name : look.themeNames) {
        // The first name the theme has wins, and that name becomes the key.
        if (name.isEmpty() || !QIcon::hasThemeIcon(name)) continue;
        const QIcon icon = QIcon::fromTheme(name);
        small = renderIcon(icon, 16);
        large = renderIcon(icon, 32);
        return name;
    }
    // Both sizes must load, or the program icon is skipped altogether.
    if (look.programIcon && programImage(look.programIcon, 16, small) && programImage(look.programIcon, 32, large))
        return QStringLiteral("#%1").arg(look.programIcon);
    if (const QIcon icon = standardIcon(look.standardPixmap); !icon.isNull()) {
        small = renderIcon(icon, 16);
        large = renderIcon(icon, 32);
        return QStringLiteral("@%1").arg(look.standardPixmap);
    }
    // Last resort for every look; the key is empty only if this icon is missing too.
    if (programImage(kFallbackIcon, 16, small) && programImage(kFallbackIcon, 32, large)) return kFallbackKey;
    return {};
}

// The images become temporary icons, are added to both lists and then destroyed; the index
// returned is the small list's, which matches the large one's while the lists stay in step.
int IconService::addIcon(const IconImage& small, const IconImage& large) const {
    const HICON smallIcon = createIcon(small);
    const HICON largeIcon = createIcon(large);
    const int index = ImageList_AddIcon(small_, smallIcon);
    ImageList_AddIcon(large_, largeIcon);
    DestroyIcon(smallIcon);
    DestroyIcon(largeIcon);
    return index;
}

HICON IconService::programIcon(UINT id) const {
    return LoadIconW(AfxGetResourceHandle(), MAKEINTRESOURCEW(id));
}

}  // namespace platform::gui
