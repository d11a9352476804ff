/*
 * Backs the drop handles of WM_DROPFILES: a handle is a registered DropObject holding the dropped
 * names, made by makeDrop, read through DragQueryFileW and released by DragFinish. dropNames turns
 * Qt's URLs into those names, and deliverDrop sends the message synchronously and releases the
 * handle as soon as the send returns.
 */
#include "DropFiles.h"

#include <QByteArray>
#include <QUrl>
#include <algorithm>

#include "HostWidget.h"
#include "WindowObject.h"
#include "platform/process/Handles.h"

namespace {

class DropObject final : public platform::HandleObject {
public:
    explicit DropObject(std::vector<CString> names) : names(std::move(names)) {}
    std::vector<CString> names;
};

std::shared_ptr<DropObject> dropObject(HDROP drop) {
    return platform::handleObjectAs<DropObject>(reinterpret_cast<HANDLE>(drop));
}

}  // namespace

void DragAcceptFiles(HWND window, BOOL accept) {
    const auto object = platform::gui::windowObject(window);
    if (!object) return;
    if (accept)
        object->exStyle |= WS_EX_ACCEPTFILES;
    else
        object->exStyle &= ~WS_EX_ACCEPTFILES;
    // The Qt widget must accept drops as well, or Qt delivers no drag events to it.
    if (object->widget) object->widget->setAcceptDrops(accept != FALSE);
}

UINT DragQueryFileW(HDROP drop, UINT index, char16_t* buffer, UINT size) {
    const auto object = dropObject(drop);
    if (!object) return 0;
    if (index == 0xFFFFFFFF) return static_cast<UINT>(object->names.size());
    if (index >= object->names.size()) return 0;
    const CString& name = object->names[index];
    const auto length = static_cast<UINT>(name.GetLength());
    if (!buffer) return length;
    if (size == 0) return 0;
    // Room is kept for the terminator: a 5-unit name copied into a buffer of size 4 gets 3 units
    // and a null, and 3 is returned.
    const UINT copied = std::min(length, size - 1);
    std::copy_n(name.view().data(), copied, buffer);
    buffer[copied] = u'\0';
    return copied;
}

void DragFinish(HDROP drop) {
    platform::unregisterHandle<DropObject>(reinterpret_cast<HANDLE>(drop));
}

namespace platform::gui {

HDROP makeDrop(std::vector<CString> names) {
    return reinterpret_cast<HDROP>(platform::registerHandle(std::make_shared<DropObject>(std::move(names))));
}

std::vector<CString> dropNames(const QList<QUrl>& urls) {
    std::vector<CString> names;
    for (const QUrl& url : urls) {
        // A file URL on another host is not a local path, so it keeps its URL text like any other
        // scheme.
        if (url.isLocalFile() && (url.host().isEmpty() || url.host() == QStringLiteral("localhost"))) {
            // The encoded path keeps the file name's bytes; decoding it
            // through QString would replace those that are not UTF-8.
            const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toUtf8());
            names.push_back(CString::fromUtf8(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size()))));
        } else {
            names.push_back(CString::fromUtf8(url.toString().toStdString()));
        }
    }
    return names;
}

void deliverDrop(HWND window, std::vector<CString> names) {
    // The guard's destructor calls DragFinish when the scope ends, after the handler has run, even
    // when the window has gone meanwhile.
    struct Finish {
        HDROP drop;
        ~Finish() { DragFinish(drop); }
    } const finish{makeDrop(std::move(names))};
    ::SendMessageW(window, WM_DROPFILES, reinterpret_cast<WPARAM>(finish.drop), 0);
}

}  // namespace platform::gui
