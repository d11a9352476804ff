// The file manager's two overlay badges on the 32x32 design: a green tick
// for a stored item, an amber pencil mark for a stored file changed since.
#include <QDir>
#include <QFile>
#include <QPainterPath>
#include <cstdio>

#include "Art.h"
#include "IconFile.h"
#include "Paint.h"

namespace artwork {
namespace {

using namespace colour;

// A disc of radius 14 with a 2-wide edge, reaching from 1 to 31 on the 32 design.
void badge(QPainter& painter, const QColor& fill, const QColor& edge) {
    painter.setPen(QPen(edge, 2));
    painter.setBrush(fill);
    painter.drawEllipse(QPointF(16, 16), 14, 14);
}

void stored(QPainter& painter) {
    badge(painter, kGreen, QColor(0x1E, 0x5C, 0x28));
    QPainterPath tick;
    tick.moveTo(9, 16.5);
    tick.lineTo(14, 21.5);
    tick.lineTo(23, 11);
    painter.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(tick);
}

void changed(QPainter& painter) {
    badge(painter, QColor(0xE8, 0xA3, 0x1C), QColor(0x8C, 0x5A, 0x06));
    painter.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(11, 21), QPointF(21, 11));
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    // A round dot just past the lower-left end of the stroke, forming the pencil's point.
    painter.drawEllipse(QPointF(9.5, 22.5), 1.8, 1.8);
}

// Makes the folder first. The && chain stops at the first failure and returns false, and the file
// closes when it goes out of scope.
bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return QDir().mkpath(QFileInfo(path).path()) && file.open(QIODevice::WriteOnly) && file.write(bytes) >= 0 &&
           file.flush();
}

}  // namespace

bool writeOverlayArt(const QString& folder) {
    const struct {
        const char* iconFile;
        const char* emblem;
        DrawFunction draw;
    } overlays[] = {
        {"Overlay.ico", "emblem-brimvel-stored", stored},
        {"Overlay2.ico", "emblem-brimvel-changed", changed},
    };
    bool written = true;
    for (const auto& overlay : overlays) {
        const QImage small = renderIconImage(overlay.draw, 16);
        const QImage large = renderIconImage(overlay.draw, 32);
        // written comes last in each && so later files are still attempted after an earlier
        // failure.
        written = writeBytes(folder + "/" + overlay.iconFile, iconFileBytes({small, large})) && written;
        for (const QImage& image : {small, large}) {
            // Both %2 markers take the one width, giving emblems/16x16/ and emblems/32x32/ under
            // folder.
            const QString path =
                QStringLiteral("%1/emblems/%2x%2/%3.png").arg(folder).arg(image.width()).arg(overlay.emblem);
            written = QDir().mkpath(QFileInfo(path).path()) && image.save(path, "PNG") && written;
        }
    }
    // One message covers every failure, and the caller receives only the combined result.
    if (!written) std::fprintf(stderr, "artwork: cannot write the overlays into %s\n", qPrintable(folder));
    return written;
}

}  // namespace artwork
