// The program's own pictures, walked through the artwork table: each is
// embedded where the resource registry looks for it, at its exact size;
// keyed pictures are transparent exactly where they are meant to be, with no
// halo of near-key pixels along those places; and tools/artwork still draws
// the committed files pixel for pixel: it computes every edge pixel the
// same way on any processor and in any build type.
#include <QBuffer>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>

#include "platform_gui/gdi/CGdiObject.h"
#include "platform_gui/resources/Resources.h"
#include "prettyui/Artwork.h"

namespace {

using PrettyUI::ArtworkEntry;
using PrettyUI::ArtworkKind;
using PrettyUI::kArtwork;

// The kind's UTF-16 name is copied unit by unit into chars and followed by the id, giving a
// "<kind> <id>" label for SCOPED_TRACE.
std::string nameOf(const ArtworkEntry& entry) {
    const std::u16string kind = PrettyUI::artworkKindName(entry.kind);
    return std::string(kind.begin(), kind.end()) + " " + std::to_string(entry.id);
}

QByteArray embeddedBytes(const ArtworkEntry& entry) {
    QByteArray bytes;
    // resourceBytes looks a resource up by kind name and id, and its return value is ignored here.
    // A missing resource leaves bytes empty, which decodedImages turns into an empty vector, so
    // the callers' image-count assertions catch it.
    platform::gui::resourceBytes(PrettyUI::artworkKindName(entry.kind), entry.id, bytes);
    return bytes;
}

// Every image of a picture or icon file, as read by Qt.
std::vector<QImage> decodedImages(QByteArray bytes, ArtworkKind kind) {
    // The buffer points at the by-value copy. The format is forced from the kind rather than
    // sniffed from the data.
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer, kind == ArtworkKind::Icon ? "ico" : "png");
    std::vector<QImage> images;
    // At least one read is tried even if the reader reports no image count, and jumpToImage is
    // only needed from the second image on. The loop stops at the first failed jump or null image
    // and keeps what it read before.
    for (int i = 0; i < std::max(reader.imageCount(), 1); ++i) {
        if (i > 0 && !reader.jumpToImage(i)) break;
        const QImage image = reader.read();
        if (image.isNull()) break;
        images.push_back(image);
    }
    return images;
}

QRgb keyRgb(COLORREF key) {
    // GetRValue, GetGValue and GetBValue unpack the COLORREF. qRgb sets the alpha to fully opaque,
    // so the result compares equal to pixels read from an RGB32 image.
    return qRgb(GetRValue(key), GetGValue(key), GetBValue(key));
}

bool differsFromKey(QRgb pixel, QRgb key) {
    // Near-key means every channel is within 48 of the key. For example, against a key of (200, 0,
    // 200), the pixel (180, 30, 210) differs by 20, 30 and 10, so it does not count as a different
    // colour.
    return std::abs(qRed(pixel) - qRed(key)) > 48 || std::abs(qGreen(pixel) - qGreen(key)) > 48 ||
           std::abs(qBlue(pixel) - qBlue(key)) > 48;
}

// Pixels 4-adjacent to a key pixel that are neither the key nor clearly
// another colour: they would show as a rim around the picture.
int fringePixels(const QImage& picture, QRgb key) {
    // Out-of-bounds neighbours count as not-key, so pixels on the image edge are simply judged on
    // the neighbours they have. Key matching is exact.
    const auto isKey = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < picture.width() && y < picture.height() && picture.pixel(x, y) == key;
    };
    int fringe = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb pixel = picture.pixel(x, y);
            const bool besideKey = isKey(x - 1, y) || isKey(x + 1, y) || isKey(x, y - 1) || isKey(x, y + 1);
            // A pixel counts only when it touches a key pixel, is not the key itself, and is
            // near-key on all three channels.
            if (besideKey && pixel != key && !differsFromKey(pixel, key)) ++fringe;
        }
    }
    return fringe;
}

// Icons are skipped here. Every other picture must decode to exactly one image of the table's size
// with no alpha channel, so any see-through areas come from the key colour and not from alpha.
TEST(Artwork, PicturesAreEmbeddedOpaqueAtTheirSize) {
    for (const ArtworkEntry& entry : kArtwork) {
        if (entry.kind == ArtworkKind::Icon) continue;
        SCOPED_TRACE(nameOf(entry));
        const std::vector<QImage> images = decodedImages(embeddedBytes(entry), entry.kind);
        ASSERT_EQ(images.size(), 1u);
        EXPECT_EQ(images[0].size(), QSize(entry.width, entry.height));
        EXPECT_FALSE(images[0].hasAlphaChannel());
    }
}

TEST(Artwork, BitmapsLoadAtTheirSize) {
    for (const ArtworkEntry& entry : kArtwork) {
        if (entry.kind != ArtworkKind::Bitmap) continue;
        SCOPED_TRACE(nameOf(entry));
        CBitmap bitmap;
        // The bitmap is loaded by resource id through the GDI wrapper. GetObject must fill the
        // whole BITMAP structure before its dimensions are compared with the table.
        ASSERT_TRUE(bitmap.LoadBitmap(entry.id));
        BITMAP info;
        ASSERT_EQ(bitmap.GetObject(sizeof info, &info), int(sizeof info));
        EXPECT_EQ(info.bmWidth, entry.width);
        EXPECT_EQ(info.bmHeight, entry.height);
    }
}

TEST(Artwork, IconsHaveOwnSmallAndLargeImagesWithMaskedAndShownPixels) {
    for (const ArtworkEntry& entry : kArtwork) {
        if (entry.kind != ArtworkKind::Icon) continue;
        SCOPED_TRACE(nameOf(entry));
        const std::vector<QImage> images = decodedImages(embeddedBytes(entry), entry.kind);
        // The icon file must hold two images, so the 16x16 one is drawn on its own and not scaled
        // down from 32x32.
        ASSERT_EQ(images.size(), 2u) << "a drawn 16x16 image, not a shrunk 32x32 one";
        for (const int size : {PrettyUI::kIconSmall, PrettyUI::kIconLarge}) {
            SCOPED_TRACE(size);
            // LoadImageW is asked for exactly the small and then the large size. For each, the
            // mask must hide some pixels and show others: 0 < masked < size * size.
            const HANDLE icon =
                LoadImageW(AfxGetResourceHandle(), MAKEINTRESOURCEW(entry.id), IMAGE_ICON, size, size, 0);
            ASSERT_NE(icon, nullptr);
            platform::IconImage image;
            ASSERT_TRUE(platform::iconImage(static_cast<HICON>(icon), image));
            EXPECT_EQ(image.width, size);
            EXPECT_EQ(image.height, size);
            int masked = 0;
            for (int y = 0; y < size; ++y) {
                for (int x = 0; x < size; ++x) masked += platform::gui::isMasked(image, x, y);
            }
            EXPECT_GT(masked, 0);
            EXPECT_LT(masked, size * size);
            DestroyIcon(static_cast<HICON>(icon));
        }
    }
}

TEST(Artwork, KeyColourIsExactlyWhereMeantWithoutFringe) {
    for (const ArtworkEntry& entry : kArtwork) {
        if (!entry.key) continue;
        SCOPED_TRACE(nameOf(entry));
        const std::vector<QImage> images = decodedImages(embeddedBytes(entry), entry.kind);
        ASSERT_EQ(images.size(), 1u);
        // Converting to RGB32 drops alpha, so key detection compares colour only.
        const QImage picture = images[0].convertToFormat(QImage::Format_RGB32);
        const QRgb key = keyRgb(*entry.key);
        int keyed = 0;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) keyed += picture.pixel(x, y) == key;
        }
        // A transparent entry needs at least one key pixel but not all of them. A non-transparent
        // entry that has a key must not contain that key colour at all.
        if (entry.transparent) {
            EXPECT_GT(keyed, 0);
            EXPECT_LT(keyed, picture.width() * picture.height()) << "a picture that shows nothing";
        } else {
            EXPECT_EQ(keyed, 0) << "a solid picture with holes";
        }
        EXPECT_EQ(fringePixels(picture, key), 0);
    }
}

TEST(Artwork, TheGeneratorReproducesTheEmbeddedPictures) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QProcess tool;
    // The tool takes output folders as arguments and, given one, writes <folder>/<kind
    // name>/<id>.<ico|png>, which is the path rebuilt below. The process may take up to 60
    // seconds.
    tool.start(QStringLiteral(BRIMVEL_ARTWORK_TOOL), {folder.path()});
    ASSERT_TRUE(tool.waitForFinished(60000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    for (const ArtworkEntry& entry : kArtwork) {
        SCOPED_TRACE(nameOf(entry));
        const bool icon = entry.kind == ArtworkKind::Icon;
        QFile drawn(QStringLiteral("%1/%2/%3.%4")
                        .arg(folder.path(), QString::fromUtf16(PrettyUI::artworkKindName(entry.kind)))
                        .arg(entry.id)
                        .arg(icon ? "ico" : "png"));
        ASSERT_TRUE(drawn.open(QIODevice::ReadOnly));
        const std::vector<QImage> fresh = decodedImages(drawn.readAll(), entry.kind);
        const std::vector<QImage> embedded = decodedImages(embeddedBytes(entry), entry.kind);
        // The image counts must match before any pixels are compared. Both sides are converted to
        // ARGB32 so that differences in stored format do not count, only pixel values.
        ASSERT_EQ(fresh.size(), embedded.size());
        for (size_t i = 0; i < fresh.size(); ++i) {
            EXPECT_EQ(fresh[i].convertToFormat(QImage::Format_ARGB32),
                      embedded[i].convertToFormat(QImage::Format_ARGB32))
                << "run tools/artwork resources/skin after changing a drawing";
        }
    }
}

// The file manager's overlay images beside the extension library.
TEST(Artwork, TheGeneratorReproducesTheOverlayImages) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QProcess tool;
    // Two output folders make the tool also write the overlay icons and emblems into the second
    // folder; the first only has to exist as an argument.
    tool.start(QStringLiteral(BRIMVEL_ARTWORK_TOOL), {folder.filePath("skin"), folder.filePath("overlays")});
    ASSERT_TRUE(tool.waitForFinished(60000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    const QString committed = QStringLiteral(BRIMVEL_OVERLAY_ART_DIR);
    for (const char* name : {"Overlay.ico", "Overlay2.ico"}) {
        SCOPED_TRACE(name);
        QFile drawn(folder.filePath(QStringLiteral("overlays/") + name));
        QFile shipped(committed + "/" + name);
        ASSERT_TRUE(drawn.open(QIODevice::ReadOnly));
        ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
        const std::vector<QImage> fresh = decodedImages(drawn.readAll(), ArtworkKind::Icon);
        const std::vector<QImage> expected = decodedImages(shipped.readAll(), ArtworkKind::Icon);
        // Each overlay icon must carry two images, both freshly drawn and in the committed copy.
        ASSERT_EQ(fresh.size(), 2u);
        ASSERT_EQ(expected.size(), 2u);
        for (size_t i = 0; i < fresh.size(); ++i)
            EXPECT_EQ(fresh[i].convertToFormat(QImage::Format_ARGB32),
                      expected[i].convertToFormat(QImage::Format_ARGB32))
                << "run tools/artwork <folder> resources/shellext after changing a drawing";
    }
    for (const char* emblem : {"16x16/emblem-brimvel-stored.png", "32x32/emblem-brimvel-stored.png",
                               "16x16/emblem-brimvel-changed.png", "32x32/emblem-brimvel-changed.png"}) {
        SCOPED_TRACE(emblem);
        const QImage fresh(folder.filePath(QStringLiteral("overlays/emblems/") + emblem));
        const QImage expected(committed + "/emblems/" + emblem);
        // Only the freshly drawn image is checked for null. A missing committed emblem shows up as
        // an inequality instead.
        ASSERT_FALSE(fresh.isNull());
        EXPECT_EQ(fresh.convertToFormat(QImage::Format_ARGB32), expected.convertToFormat(QImage::Format_ARGB32));
    }
}

// The program's icon in the desktop's icon theme, in every size installed.
TEST(Artwork, TheGeneratorReproducesTheDesktopIcons) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QProcess tool;
    // A third folder adds the desktop icon theme, laid out as hicolor/<size>x<size>/apps under it.
    tool.start(QStringLiteral(BRIMVEL_ARTWORK_TOOL),
               {folder.filePath("skin"), folder.filePath("overlays"), folder.filePath("desktop")});
    ASSERT_TRUE(tool.waitForFinished(60000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        const QString icon = QStringLiteral("hicolor/%1x%1/apps/brimvel.png").arg(size);
        SCOPED_TRACE(icon.toStdString());
        const QImage fresh(folder.filePath("desktop/" + icon));
        const QImage expected(QStringLiteral(BRIMVEL_DESKTOP_ART_DIR "/") + icon);
        ASSERT_FALSE(fresh.isNull());
        // Each installed size must come out at exactly that size, not scaled, before it is
        // compared pixel for pixel with the committed file.
        EXPECT_EQ(fresh.size(), QSize(size, size));
        EXPECT_EQ(fresh.convertToFormat(QImage::Format_ARGB32), expected.convertToFormat(QImage::Format_ARGB32))
            << "run tools/artwork <folder> <folder> resources/desktop after changing the program's icon";
    }
}

}  // namespace
