// The program's resources embedded with qt_add_resources (this binary embeds
// the pictures of resources/program): each kind round trips through its
// loader, "res://" addresses serve PNG pictures only, and a missing id or a
// kind that does not fit gives null or false.
#include <QCursor>
#include <QImage>
#include <QWidget>

#include "MemoryBitmap.h"
#include "WindowTestSupport.h"
#include "platform/errors/LastError.h"
#include "platform_gui/resources/ResourceUrl.h"
#include "platform_gui/resources/Resources.h"
#include "platform_gui/ui/Cursors.h"

namespace {

// Converting to ARGB32 makes pixel() return 0xAARRGGBB for comparison; bytes that fail to decode
// give a null image, whose size then fails the checks.
QImage decoded(const QByteArray& bytes) {
    QImage image;
    image.loadFromData(bytes, "PNG");
    return image.convertToFormat(QImage::Format_ARGB32);
}

TEST(Resources, PngAndCustomKindsComeBackAsTheirBytes) {
    // A lookup with a null module gives the same handle as one with the resource handle.
    const HRSRC found = FindResourceW(AfxGetResourceHandle(), MAKEINTRESOURCEW(4022), u"PNG");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(FindResourceW(nullptr, MAKEINTRESOURCEW(4022), u"PNG"), found) << "one handle per resource";
    const DWORD size = SizeofResource(nullptr, found);
    const auto* bytes = static_cast<const char*>(LockResource(LoadResource(nullptr, found)));
    ASSERT_NE(bytes, nullptr);
    const QImage image = decoded(QByteArray(bytes, static_cast<qsizetype>(size)));
    ASSERT_EQ(image.size(), QSize(2, 2));
    EXPECT_EQ(image.pixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(image.pixel(1, 0), 0xFF00FF00u);
    EXPECT_EQ(image.pixel(0, 1), 0xFF0000FFu);
    EXPECT_EQ(image.pixel(1, 1), 0x04010203u);
}

// qRgb sets the alpha to 0xFF, so masking to 0xFFFFFF requires a fourth byte of zero; pixel (x, y)
// is red 10x, green 20y and blue 30, so (2, 1) is 20, 20, 30.
TEST(Resources, BitmapsLoadAsColourBitmapsWithTheFourthByteZero) {
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.LoadBitmap(4022));
    BITMAP info;
    ASSERT_EQ(bitmap.GetBitmap(&info), int(sizeof info));
    EXPECT_EQ(info.bmWidth, 3);
    EXPECT_EQ(info.bmHeight, 2);
    EXPECT_EQ(info.bmBitsPixel, 32);
    const QImage pixels = platform::gui::bitmapImage(bitmap);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(pixels.pixel(x, y), qRgb(10 * x, 20 * y, 30) & 0xFFFFFFu) << x << "," << y;
}

// LoadIconW gives the same shared handle on every call, and DestroyIcon leaves it usable;
// LoadImageW without sharing gives an icon that DestroyIcon frees, after which iconImage fails.
TEST(Resources, IconsLoadAtTheirTwoSizesAndSharedLoadsStay) {
    const HICON shared = LoadIconW(AfxGetResourceHandle(), MAKEINTRESOURCEW(4110));
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(LoadIconW(AfxGetResourceHandle(), MAKEINTRESOURCEW(4110)), shared);
    EXPECT_TRUE(DestroyIcon(shared));
    platform::IconImage image;
    ASSERT_TRUE(platform::iconImage(shared, image)) << "a shared icon outlives DestroyIcon";
    EXPECT_EQ(image.width, 32);
    EXPECT_TRUE(image.isIcon);

    struct Case {
        int size;
        int border;
        uint32_t colour;
    };
    // A band `border` pixels wide is masked with zero colour and the inside is opaque `colour`; at
    // size 16 with border 2, (1, 5) and (14, 5) are masked while (2, 2) is coloured.
    for (const Case& c : {Case{16, 2, 0xFFFF8000u}, Case{32, 4, 0xFF0080FFu}}) {
        const auto icon = static_cast<HICON>(
            LoadImageW(AfxGetResourceHandle(), MAKEINTRESOURCEW(4110), IMAGE_ICON, c.size, c.size, 0));
        ASSERT_TRUE(platform::iconImage(icon, image));
        ASSERT_EQ(image.width, c.size);
        ASSERT_EQ(image.height, c.size);
        for (int y = 0; y < c.size; ++y) {
            for (int x = 0; x < c.size; ++x) {
                const bool border = std::min(x, y) < c.border || std::max(x, y) >= c.size - c.border;
                EXPECT_EQ(platform::gui::isMasked(image, x, y), border) << c.size << ": " << x << "," << y;
                // argb is row-major with `size` pixels per row.
                EXPECT_EQ(image.argb[static_cast<size_t>(y) * c.size + x], border ? 0u : c.colour);
            }
        }
        EXPECT_TRUE(DestroyIcon(icon));
        EXPECT_FALSE(platform::iconImage(icon, image)) << "an unshared load is the caller's";
    }
}

// A cursor load is shared like an icon's, giving the same handle twice; GetIconInfo returns mask
// and colour bitmaps that the caller deletes.
TEST(Resources, CursorsKeepTheirHotSpot) {
    const HCURSOR cursor = LoadCursorW(AfxGetResourceHandle(), MAKEINTRESOURCEW(100));
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(LoadCursorW(AfxGetResourceHandle(), MAKEINTRESOURCEW(100)), cursor);
    ICONINFO info;
    ASSERT_TRUE(GetIconInfo(cursor, &info));
    EXPECT_FALSE(info.fIcon);
    EXPECT_EQ(info.xHotspot, 3u);
    EXPECT_EQ(info.yHotspot, 5u);
    BITMAP mask;
    ASSERT_TRUE(GetObjectW(info.hbmMask, sizeof mask, &mask));
    EXPECT_EQ(mask.bmWidth, 32);
    EXPECT_EQ(mask.bmBitsPixel, 1);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    EXPECT_NE(LoadCursorW(nullptr, IDC_ARROW), nullptr) << "system cursors stay";

    // Shown over a window as its picture, with the pointer's tip at the hot spot.
    testsupport::RecordingWnd window;
    ASSERT_TRUE(window.createPopup(CRect(0, 0, 40, 40)));
    // The pointer window decides which widget SetCursor changes; it is cleared and the arrow
    // restored at the end so later tests do not inherit this cursor.
    platform::gui::setPointerWindow(window);
    SetCursor(cursor);
    const QCursor shown = platform::gui::windowWidget(window)->cursor();
    EXPECT_EQ(shown.shape(), Qt::BitmapCursor);
    EXPECT_EQ(shown.hotSpot(), QPoint(3, 5));
    const QImage picture = shown.pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(picture.pixel(0, 0), 0xFF000000u);
    EXPECT_EQ(qAlpha(picture.pixel(20, 20)), 0) << "masked pixels are transparent";
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    platform::gui::setPointerWindow(nullptr);
}

TEST(Resources, MissingIdsAndWrongKindsGiveNull) {
    const HINSTANCE program = AfxGetResourceHandle();
    struct Case {
        const char* what;
        LPCWSTR name;
        LPCWSTR kind;
        DWORD error;
    };
    for (const Case& c : {
             Case{"missing id", MAKEINTRESOURCEW(4999), u"PNG", ERROR_RESOURCE_NAME_NOT_FOUND},
             Case{"icon id as PNG", MAKEINTRESOURCEW(4110), u"PNG", ERROR_RESOURCE_NAME_NOT_FOUND},
             Case{"unknown numbered kind", MAKEINTRESOURCEW(4022), MAKEINTRESOURCEW(99), ERROR_RESOURCE_TYPE_NOT_FOUND},
             Case{"named resource", u"4022", u"PNG", ERROR_RESOURCE_NAME_NOT_FOUND},
             Case{"kind reaching another folder", MAKEINTRESOURCEW(4022), u"x/../PNG", ERROR_RESOURCE_NAME_NOT_FOUND},
         }) {
        // Zeroing the last error first keeps a stale value from passing the check; the codes tell
        // a missing name from a missing kind.
        SetLastError(0);
        EXPECT_EQ(FindResourceW(program, c.name, c.kind), nullptr) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
    }
    // A null resource has size 0, and locking null gives null.
    EXPECT_EQ(SizeofResource(program, nullptr), 0u);
    EXPECT_EQ(LockResource(nullptr), nullptr);
    EXPECT_EQ(LoadBitmapW(program, MAKEINTRESOURCEW(4110)), nullptr) << "an icon is no bitmap";
    EXPECT_EQ(LoadBitmapW(nullptr, MAKEINTRESOURCEW(4022)), nullptr) << "no system bitmaps";
    EXPECT_EQ(LoadIconW(program, MAKEINTRESOURCEW(4022)), nullptr) << "a bitmap is no icon";
    EXPECT_EQ(LoadIconW(program, MAKEINTRESOURCEW(4999)), nullptr);
    EXPECT_EQ(LoadImageW(program, MAKEINTRESOURCEW(4110), IMAGE_CURSOR, 0, 0, 0), nullptr);
    EXPECT_EQ(LoadImageW(program, MAKEINTRESOURCEW(4110), 7, 0, 0, 0), nullptr);
    EXPECT_EQ(LoadCursorW(program, MAKEINTRESOURCEW(4110)), nullptr);
}

// The scheme and the kind match in any case, and anything may come before the last two segments;
// the kind must be PNG and the id plain decimal digits, so a sign, trailing characters, a trailing
// slash, an empty id, an id above 65535, a missing host segment, another scheme or another kind
// are refused.
TEST(Resources, ResUrlsServePngPicturesOnly) {
    QByteArray png;
    for (const char* url :
         {"res://anything/PNG/4022", "res:///usr/lib/brimvel/brimvel/PNG/4022", "RES://brimvel/png/4022"}) {
        png.clear();
        ASSERT_TRUE(platform::gui::loadResourceUrl(QString::fromLatin1(url), png)) << url;
        EXPECT_EQ(decoded(png).size(), QSize(2, 2)) << url;
    }
    for (const char* url :
         {"res://x/BITMAP/4022", "res://x/PNG/4999", "res://x/PNG/", "res://x/PNG/+4022", "res://x/PNG/4022x",
          "res://x/PNG/69558", "res://PNG/4022", "http://x/PNG/4022", "res://x/PNG/4022/", "res://x/ICON/4110"}) {
        EXPECT_FALSE(platform::gui::loadResourceUrl(QString::fromLatin1(url), png)) << url;
    }
}

}  // namespace
