#include "DragSource.h"

#include "DragSelection.h"

#include <QDrag>
#include <QMimeData>
#include <QUrl>
#include <QVariant>
#include <QWidget>

namespace platform::gui {
namespace {

constexpr char kUriList[] = "text/uri-list";

DragLoop& dragLoop() {
    static DragLoop loop;
    return loop;
}

// A drag's paths as a URI list, made once when first asked for: by Qt for
// its own answers and in-process drops, or by our answer to X11 targets.
class UriList {
public:
    explicit UriList(std::shared_ptr<DragFiles> files) : files_(std::move(files)) {}

    QByteArray get() {
        if (!produced_) {
            produced_ = true;
            // A request made while the files are made finds no data.
            for (const CString& path : files_->produce()) {
                const QUrl url = QUrl::fromLocalFile(QString::fromStdString(path.toUtf8()));
                list_ += url.toEncoded() + "\r\n";
            }
        }
        return list_;
    }

private:
    std::shared_ptr<DragFiles> files_;
    bool produced_ = false;
    QByteArray list_;
};

class FileDragData final : public QMimeData {
public:
    explicit FileDragData(std::shared_ptr<UriList> list) : list_(std::move(list)) {}

    QStringList formats() const override { return {QString::fromLatin1(kUriList)}; }
    bool hasFormat(const QString& mimeType) const override { return mimeType == QLatin1String(kUriList); }

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType) const override {
        if (mimeType != QLatin1String(kUriList)) return {};
        const QByteArray list = list_->get();
        if (list.isEmpty()) return {};
        return list;
    }

private:
    std::shared_ptr<UriList> list_;
};

Qt::DropAction toAction(DWORD effect) {
    if (effect & DROPEFFECT_MOVE) return Qt::MoveAction;
    if (effect & DROPEFFECT_COPY) return Qt::CopyAction;
    return Qt::IgnoreAction;
}

DWORD toEffect(Qt::DropAction action) {
    switch (action) {
        case Qt::MoveAction:
        case Qt::TargetMoveAction:
            return DROPEFFECT_MOVE;
        case Qt::CopyAction:
            return DROPEFFECT_COPY;
        default:
            return DROPEFFECT_NONE;
    }
}

}  // namespace

DWORD DoDragDrop(HWND source, std::shared_ptr<DragFiles> files) {
    auto list = std::make_shared<UriList>(std::move(files));
    if (const DragLoop& loop = dragLoop()) return loop(std::make_shared<FileDragData>(list));
    QWidget* widget = windowWidget(source);
    if (!widget) return DROPEFFECT_NONE;
    // A dropped drag stays served: X11 targets may ask after the loop.
    serveDragSelection([list] { return list->get(); });
    // Qt owns the drag once it ran: the platform keeps its data while the
    // target may still read it.
    auto* drag = new QDrag(widget);
    drag->setMimeData(new FileDragData(list));
    const DWORD effect = toEffect(drag->exec(Qt::MoveAction | Qt::CopyAction, toAction(DROPEFFECT_MOVE)));
    if (effect == DROPEFFECT_NONE) serveDragSelection({});
    return effect;
}

bool isOwnDrag(const QMimeData* data) {
    return dynamic_cast<const FileDragData*>(data) != nullptr;
}

void setDragLoop(DragLoop loop) {
    dragLoop() = std::move(loop);
}

}  // namespace platform::gui
