#include "Render.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <cstdio>
#include <cstdlib>

#include "Canvas.h"
#include "IconFile.h"

namespace artwork {
namespace {

QRgb rgbOf(COLORREF colour) {
    return qRgb(GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

// A colour one step off the key in every channel, for a drawn pixel that
// happens to match it: a picture is transparent only where it is meant to be.
QRgb besideKey(QRgb key) {
    const auto step = [](int channel) { return channel > 127 ? channel - 1 : channel + 1; };
    return qRgb(step(qRed(key)), step(qGreen(key)), step(qBlue(key)));
}

// The light surface most keyed pictures lie on: a drawn edge pixel is
// blended with it, as anti-aliasing would have done on screen.
const QRgb kMatte = qRgb(0xF0, 0xF0, 0xF0);

bool nearKey(QRgb pixel, QRgb key) {
    return std::abs(qRed(pixel) - qRed(key)) <= 48 && std::abs(qGreen(pixel) - qGreen(key)) <= 48 &&
           std::abs(qBlue(pixel) - qBlue(key)) <= 48;
}

QRgb overMatte(QRgb pixel) {
    const int alpha = qAlpha(pixel);
    const auto mix = [alpha](int colour, int matte) { return (colour * alpha + matte * (255 - alpha) + 127) / 255; };
    return qRgb(mix(qRed(pixel), qRed(kMatte)), mix(qGreen(pixel), qGreen(kMatte)), mix(qBlue(pixel), qBlue(kMatte)));
}

// A pixel of a keyed picture from the drawing's pixel: the key where the
// drawing covers less than half of it, or where its edge blend would come
// out close to the key (a halo around the picture on any other
// background); the drawn colour elsewhere, never the key itself.
QRgb keyedPixel(QRgb drawn, QRgb key) {
    if (qAlpha(drawn) < 128) return key;
    if (qAlpha(drawn) < 255) {
        const QRgb blended = overMatte(drawn);
        return nearKey(blended, key) ? key : blended;
    }
    const QRgb opaque = drawn | 0xFF000000u;
    return opaque == key ? besideKey(key) : opaque;
}

// Qt's own conversion takes a processor-specific path whose rounding of
// edge pixels differs by a unit between machines; integer division rounded
// to nearest gives the same bytes everywhere.
QImage unpremultiplied(const QImage& premultiplied) {
    QImage image(premultiplied.size(), QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(premultiplied.constScanLine(y));
        auto* to = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int alpha = qAlpha(from[x]);
            const auto channel = [alpha](int value) { return alpha ? (value * 255 + alpha / 2) / alpha : 0; };
            to[x] = qRgba(channel(qRed(from[x])), channel(qGreen(from[x])), channel(qBlue(from[x])), alpha);
        }
    }
    return image;
}

QImage drawnCoverage(const QSize& size, const DrawFunction& draw, qreal scale) {
    QImage canvas(size, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    Canvas device(canvas);
    QPainter painter(&device);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale, scale);
    draw(painter);
    painter.end();
    return unpremultiplied(canvas);
}

}  // namespace

QImage renderPicture(const PrettyUI::ArtworkEntry& entry, const DrawFunction& draw) {
    const QSize size(entry.width, entry.height);
    QImage picture(size, QImage::Format_RGB32);
    if (entry.transparent) {
        const QImage drawn = drawnCoverage(size, draw, 1);
        const QRgb key = rgbOf(*entry.key);
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) picture.setPixel(x, y, keyedPixel(drawn.pixel(x, y), key));
        }
        return picture;
    }
    picture.fill(Qt::white);
    Canvas device(picture);
    QPainter painter(&device);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    painter.end();
    if (entry.key) {
        const QRgb key = rgbOf(*entry.key) | 0xFF000000u;
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                if (picture.pixel(x, y) == key) picture.setPixel(x, y, besideKey(key));
            }
        }
    }
    return picture;
}

QImage renderIconImage(const DrawFunction& draw, int size) {
    QImage image = drawnCoverage(QSize(size, size), draw, qreal(size) / PrettyUI::kIconLarge);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const QRgb pixel = image.pixel(x, y);
            image.setPixel(x, y, qAlpha(pixel) < 128 ? 0u : (pixel | 0xFF000000u));
        }
    }
    return image;
}

QImage renderSmoothIcon(const DrawFunction& draw, int size) {
    return drawnCoverage(QSize(size, size), draw, qreal(size) / PrettyUI::kIconLarge);
}

bool writeArtwork(const QString& folder, const PrettyUI::ArtworkEntry& entry, const DrawFunction& draw) {
    const QString kind = QString::fromUtf16(PrettyUI::artworkKindName(entry.kind));
    const bool icon = entry.kind == PrettyUI::ArtworkKind::Icon;
    const QString path = QStringLiteral("%1/%2/%3.%4")
                             .arg(folder, kind)
                             .arg(entry.id)
                             .arg(icon ? QStringLiteral("ico") : QStringLiteral("png"));
    bool written = QDir().mkpath(QFileInfo(path).path());
    if (written && icon) {
        QFile file(path);
        written = file.open(QIODevice::WriteOnly) &&
                  file.write(iconFileBytes({renderIconImage(draw, PrettyUI::kIconSmall),
                                            renderIconImage(draw, PrettyUI::kIconLarge)})) >= 0 &&
                  file.flush();
    } else if (written) {
        written = renderPicture(entry, draw).save(path, "PNG");
    }
    if (!written) std::fprintf(stderr, "artwork: cannot write %s\n", qPrintable(path));
    return written;
}

}  // namespace artwork
