#pragma once
// A "PNG" resource of the program, decoded synchronously with Qt's reader.
#include <QImage>

#include "platform_gui/gdi/CDC.h"

namespace PrettyUI {

class PNGImage {
public:
    // A missing id is shown in a message box; false also for a picture that
    // does not decode.
    bool LoadFromResource(UINT id);

    // Known after a successful load, 0 before.
    int GetWidth() const { return m_image.width(); }
    int GetHeight() const { return m_image.height(); }

    // The picture at (x, y) of the DC, opaque: transparent parts show black
    // as if drawn onto a cleared bitmap, and the fourth bytes become 0.
    bool Draw(CDC* dc, int x, int y) const;

private:
    QImage m_image;  // premultiplied, so its colour bytes are those over black
};

}  // namespace PrettyUI
