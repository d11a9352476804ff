/*
 * Serves the program's resources from the Qt resource system behind Windows-style calls.
 * resourceBytes maps a kind and id to one resource file and reads it. FindResourceW wraps those
 * bytes in a handle kept in a process-wide map, and LoadResource, LockResource and SizeofResource
 * only unwrap that handle. Icons and cursors are decoded with QImageReader into colour-plus-mask
 * images; the image nearest the asked size is picked and scaled, and with LR_SHARED the handle is
 * cached per kind, id and size. One mutex guards both caches.
 */
#include "Resources.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <map>
#include <mutex>

#include "platform/errors/LastError.h"
#include "platform_gui/gdi/GdiObjects.h"

using platform::IconImage;
using namespace platform::gui;

// A found resource: its bytes, kept for the process's life (so LockResource
// pointers never dangle); a handle is the address of one of these.
struct HRSRC__ {
    QByteArray bytes;
};

namespace {

// The size LR_DEFAULTSIZE asks for when cx or cy is 0.
constexpr int kDefaultIconSize = 32;

// Any non-null value: every module is the program.
HINSTANCE programModule() {
    // The address of a static is unique and never null for the process's life.
    static int module;
    return &module;
}

// Shared by the FindResourceW handle cache and the LR_SHARED icon cache.
std::mutex& resourcesMutex() {
    static std::mutex mutex;
    return mutex;
}

// The kind's folder name, or empty for a kind that names nothing.
CString kindName(LPCWSTR type) {
    // A null kind names nothing; a string kind is used as given, such as u"PNG".
    if (!type) return CString();
    if (!IS_INTRESOURCE(type)) return CString(type);
    switch (reinterpret_cast<uintptr_t>(type)) {
        // The single and group kinds of cursors, and likewise of icons, map to one folder each.
        case 1:
        case 12:
            return u"CURSOR";
        case 2:
            return u"BITMAP";
        case 3:
        case 14:
            return u"ICON";
        default:
            return CString();
    }
}

QString resourcePath(const CString& kind, UINT id) {
    // The folder keeps the kind's case; the extension is the kind in lower case except for the
    // three kinds below, so ("PNG", 7) gives PNG/7.png and ("BITMAP", 7) gives BITMAP/7.png.
    const QString name = QString::fromStdU16String(std::u16string(kind.view()));
    QString extension = name.toLower();
    if (name == u"BITMAP")
        extension = QStringLiteral("png");
    else if (name == u"ICON")
        extension = QStringLiteral("ico");
    else if (name == u"CURSOR")
        extension = QStringLiteral("cur");
    return QStringLiteral(":/brimvel/%1/%2.%3").arg(name).arg(id).arg(extension);
}

// Colour is kept as it is where alpha is 128 or more, and zeroed and masked below that; nothing is
// blended, so partial alpha stays in the colour values.
IconImage iconImageOf(const QImage& decoded) {
    const QImage argb = decoded.convertToFormat(QImage::Format_ARGB32);
    IconImage image;
    image.width = argb.width();
    image.height = argb.height();
    // Mask rows are padded to whole bytes, so a width of 20 takes 3 bytes.
    const size_t rowBytes = (static_cast<size_t>(image.width) + 7) / 8;
    image.mask.assign(rowBytes * image.height, 0);
    for (int y = 0; y < image.height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < image.width; ++x) {
            const bool masked = qAlpha(row[x]) < 128;
            image.argb.push_back(masked ? 0u : row[x]);
            if (masked) image.mask[y * rowBytes + x / 8] |= 0x80 >> (x % 8);
        }
    }
    return image;
}

// Every image of an ICON or CURSOR resource, and the hot spot of a cursor's
// first image (its directory entry keeps it where an icon's has planes and
// bit count).
std::vector<IconImage> iconImages(const CString& kind, UINT id) {
    QByteArray bytes;
    if (!resourceBytes(kind, id, bytes)) return {};
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer, kind == u"CURSOR" ? "cur" : "ico");
    std::vector<IconImage> images;
    // At least one read is tried even when the reader reports no count; reading stops at the first
    // image that cannot be reached or decoded, and the images before it are kept.
    for (int i = 0; i < std::max(reader.imageCount(), 1); ++i) {
        if (i > 0 && !reader.jumpToImage(i)) break;
        const QImage decoded = reader.read();
        if (decoded.isNull()) break;
        images.push_back(iconImageOf(decoded));
    }
    // 22 bytes cover the 6-byte header and the first 16-byte directory entry, whose bytes 10-13
    // hold the hot spot, little-endian; every image gets that one hot spot.
    if (kind == u"CURSOR" && bytes.size() >= 22) {
        const auto* p = reinterpret_cast<const uint8_t*>(bytes.constData());
        for (IconImage& image : images) {
            image.isIcon = false;
            image.hotspotX = p[10] | p[11] << 8;
            image.hotspotY = p[12] | p[13] << 8;
        }
    }
    return images;
}

// The image of exactly width x height, else the nearest larger one (else the
// largest) stretched.
IconImage imageAtSize(const std::vector<IconImage>& images, int width, int height) {
    // Callers pass a non-empty list. For 24x24 from 16, 32 and 48: 16 is taken first, 32 replaces
    // it as larger, and 48 is larger but wider than 32, so 32 is kept and scaled down.
    const IconImage* best = nullptr;
    for (const IconImage& image : images) {
        if (image.width == width && image.height == height) return image;
        const bool larger = image.width >= width && image.height >= height;
        const bool bestLarger = best && best->width >= width && best->height >= height;
        if (!best || (larger && (!bestLarger || image.width < best->width)) ||
            (!larger && !bestLarger && image.width > best->width))
            best = &image;
    }
    return scaledIconImage(*best, width, height);
}

HICON loadIconImage(const CString& kind, UINT id, int cx, int cy, UINT flags) {
    const std::vector<IconImage> images = iconImages(kind, id);
    if (images.empty()) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    // A 0 size takes 32 with LR_DEFAULTSIZE, else the first image's own size, so LoadIconW always
    // gets 32x32.
    if (cx == 0) cx = (flags & LR_DEFAULTSIZE) ? kDefaultIconSize : images.front().width;
    if (cy == 0) cy = (flags & LR_DEFAULTSIZE) ? kDefaultIconSize : images.front().height;
    // Negative or oversized requests fail before any image is built.
    if (cx < 0 || cy < 0 || cx > kMaxBitmapSide || cy > kMaxBitmapSide) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const IconImage image = imageAtSize(images, cx, cy);
    // Without LR_SHARED each call builds a new icon that the caller owns.
    if (!(flags & LR_SHARED)) return platform::createIcon(image);

    // Keyed by kind, id and final size, so 16x16 and 32x32 requests of one icon get distinct
    // handles.
    static std::map<std::tuple<CString, UINT, int, int>, HICON> shared;
    std::lock_guard lock(resourcesMutex());
    HICON& icon = shared[{kind, id, cx, cy}];
    if (!icon) {
        icon = platform::createIcon(image, true);
        setIconSizes(icon, images);
    }
    return icon;
}

}  // namespace

namespace platform::gui {

bool resourceBytes(const CString& kind, UINT id, QByteArray& bytes) {
    // A slash in the kind would reach outside its folder, so such a kind is refused before any
    // path is built.
    if (kind.IsEmpty() || kind.Find(u'/') >= 0) return false;
    QFile file(resourcePath(kind, id));
    if (!file.open(QIODevice::ReadOnly)) return false;
    // An opened file counts as found, even when it is empty.
    bytes = file.readAll();
    return true;
}

HICON loadCursorResource(UINT id) {
    return loadIconImage(u"CURSOR", id, 0, 0, LR_SHARED);
}

}  // namespace platform::gui

HINSTANCE AfxGetResourceHandle() {
    return programModule();
}

HINSTANCE AfxGetInstanceHandle() {
    return programModule();
}

// Integer ids only. The bytes are read on every call, but the handle first made for a kind and id
// is returned again, so handles for the same resource compare equal.
HRSRC FindResourceW(HINSTANCE /*module*/, LPCWSTR name, LPCWSTR type) {
    const CString kind = kindName(type);
    if (kind.IsEmpty()) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return nullptr;
    }
    const UINT id = static_cast<UINT>(reinterpret_cast<uintptr_t>(name));
    // A function-local static, built once; its handles are freed only at process exit.
    static std::map<std::pair<CString, UINT>, std::unique_ptr<HRSRC__>> found;
    QByteArray bytes;
    if (!IS_INTRESOURCE(name) || !resourceBytes(kind, id, bytes)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    std::lock_guard lock(resourcesMutex());
    auto& resource = found[{kind, id}];
    // A later call's freshly read bytes are dropped; the handle keeps the first read.
    if (!resource) resource = std::make_unique<HRSRC__>(HRSRC__{bytes});
    return resource.get();
}

// A found resource is already loaded, so the handle is returned unchanged and LockResource casts
// it back.
HGLOBAL LoadResource(HINSTANCE /*module*/, HRSRC resource) {
    return resource;
}

const void* LockResource(HGLOBAL loaded) {
    return loaded ? static_cast<HRSRC>(loaded)->bytes.constData() : nullptr;
}

DWORD SizeofResource(HINSTANCE /*module*/, HRSRC resource) {
    return resource ? static_cast<DWORD>(resource->bytes.size()) : 0;
}

HBITMAP LoadBitmapW(HINSTANCE module, LPCWSTR name) {
    QByteArray bytes;
    QImage image;
    // A null module, meaning the system's resources, has no bitmaps here; a BITMAP resource must
    // decode as PNG.
    if (!module || !IS_INTRESOURCE(name) ||
        !resourceBytes(u"BITMAP", static_cast<UINT>(reinterpret_cast<uintptr_t>(name)), bytes) ||
        !image.loadFromData(bytes, "PNG")) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    auto bitmap = makeBitmap(image.width(), image.height(), false);
    if (!bitmap) return nullptr;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        uint32_t* out = bitmap->row(y);
        // Clears the alpha byte, giving the 32-bit colour bitmap with its fourth byte 0.
        for (int x = 0; x < rgb.width(); ++x) out[x] = row[x] & 0xFFFFFF;
    }
    return static_cast<HBITMAP>(registerGdiObject(std::move(bitmap)));
}

HICON LoadIconW(HINSTANCE module, LPCWSTR name) {
    return static_cast<HICON>(LoadImageW(module, name, IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
}

HANDLE LoadImageW(HINSTANCE module, LPCWSTR name, UINT type, int cx, int cy, UINT flags) {
    // String names are not served, only integer ids such as MAKEINTRESOURCEW makes.
    if (!module || !IS_INTRESOURCE(name)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    const UINT id = static_cast<UINT>(reinterpret_cast<uintptr_t>(name));
    switch (type) {
        case IMAGE_BITMAP:
            return LoadBitmapW(module, name);
        case IMAGE_ICON:
            return loadIconImage(u"ICON", id, cx, cy, flags);
        case IMAGE_CURSOR:
            return loadIconImage(u"CURSOR", id, cx, cy, flags);
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
    }
}

// MAKEINTRESOURCEW keeps only the low 16 bits of id.
BOOL CBitmap::LoadBitmap(UINT id) {
    return Attach(::LoadBitmapW(AfxGetResourceHandle(), MAKEINTRESOURCEW(id)));
}
