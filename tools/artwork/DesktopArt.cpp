/*
 * Renders icon drawing 230 from iconArt at each of kDesktopIconSizes and saves it as a PNG under
 * folder/hicolor/<size>x<size>/apps, creating folders as needed.
 */
#include <QDir>
#include <QFileInfo>
#include <QString>
#include <algorithm>
#include <cstdio>

#include "Art.h"

namespace artwork {

bool writeDesktopArt(const QString& folder) {
    const std::vector<Drawing> icons = iconArt();
    const auto program = std::find_if(icons.begin(), icons.end(), [](const Drawing& d) { return d.id == 230; });
    if (program == icons.end()) return false;
    bool written = true;
    for (int size : kDesktopIconSizes) {
        const QString path = QStringLiteral("%1/hicolor/%2x%2/apps/brimvel.png").arg(folder).arg(size);
        // Putting written last means every size is still tried after a failure, while any single
        // failure leaves the result false.
        written =
            QDir().mkpath(QFileInfo(path).path()) && renderSmoothIcon(program->draw, size).save(path, "PNG") && written;
    }
    if (!written) std::fprintf(stderr, "artwork: cannot write the program's icons into %s\n", qPrintable(folder));
    return written;
}

}  // namespace artwork
