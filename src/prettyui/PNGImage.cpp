#include "prettyui/PNGImage.h"

#include "platform/messages/MessageBoxService.h"
#include "platform_gui/resources/Resources.h"
#include "prettyui/BitmapDC.h"
#include "shared/Paths.h"
#include "shared/Trace.h"

namespace PrettyUI {

namespace {

// The address the picture has in the HTML views, which names it in traces.
CString resourceUrl(UINT id) {
    return FormatString(u"res://%s/PNG/%d", extractFileName(getModulePath()), id);
}

void showMissing(UINT id) {
    platform::MessageBoxRequest box;
    box.text = FormatString(u"[ PNGImage::LoadFromResource ] can't find 'PNG' resource: %d", id);
    box.type = MB_OK;
    platform::showMessageBox(box);
}

}  // namespace

bool PNGImage::LoadFromResource(UINT id) {
    m_image = QImage();
    QByteArray bytes;
    if (!platform::gui::resourceBytes(u"PNG", id, bytes)) {
        showMissing(id);
        return false;
    }
    const CString url = resourceUrl(id);
    trace(u"[ PNGImage::LoadFromResource ] <trace> 'PNG' resource to load: %s", url);
    QImage decoded;
    if (!decoded.loadFromData(bytes, "PNG")) {
        trace(u"[ PNGImage::LoadFromResource ] <error> IImgCtx->Load failed, image: %s ", url);
        trace(u"[ PNGImage::LoadFromResource ] <error> can't load image: %s ", url);
        return false;
    }
    m_image = decoded.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    trace(u"[ PNGImage::LoadFromResource ] <trace> 'PNG' resource loaded: %s ", url);
    return true;
}

bool PNGImage::Draw(CDC* dc, int x, int y) const {
    if (!dc || m_image.isNull()) return false;
    // Device-dependent colour bits run top row first, width x 4 bytes in
    // blue, green, red, fourth byte order: the layout of the QImage rows.
    CBitmap picture;
    if (!picture.CreateBitmap(m_image.width(), m_image.height(), 1, 32, m_image.constBits())) return false;
    BitmapDC source(*dc, picture);
    return source.IsValid() && dc->BitBlt(x, y, m_image.width(), m_image.height(), source.GetDC(), 0, 0, SRCCOPY);
}

}  // namespace PrettyUI
