#include "ResourceUrl.h"

#include <QStringList>

#include "Resources.h"

namespace platform::gui {

bool loadResourceUrl(const QString& url, QByteArray& png) {
    if (!url.startsWith(QStringLiteral("res://"), Qt::CaseInsensitive)) return false;
    const QStringList parts = url.mid(6).split(u'/');
    if (parts.size() < 3 || parts.at(parts.size() - 2).compare(QStringLiteral("PNG"), Qt::CaseInsensitive) != 0)
        return false;
    const QString& id = parts.last();
    // At most five digits keeps toUInt from overflowing; "65536" passes here but fails the 0xFFFF
    // check.
    if (id.isEmpty() || id.size() > 5) return false;
    for (const QChar c : id)
        if (c < u'0' || c > u'9') return false;
    const uint value = id.toUInt();
    return value <= 0xFFFF && resourceBytes(u"PNG", value, png);
}

}  // namespace platform::gui
