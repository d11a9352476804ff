#pragma once
// "res://" addresses of the program's PNG pictures, as the HTML views use
// them: "res://<module>/PNG/<id>", where the module part is whatever the
// caller built from the program's path (a full path or a file name). The
// module part is ignored, and only the PNG kind is served.
#include <QByteArray>
#include <QString>

namespace platform::gui {

// The PNG bytes the address names; false for another scheme or kind, an id
// that is not a decimal number of at most 65535, or a missing picture.
bool loadResourceUrl(const QString& url, QByteArray& png);

}  // namespace platform::gui
