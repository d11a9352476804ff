#include "DragSource.h"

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

class FileDragData final : public QMimeData {
public:
    explicit FileDragData(std::shared_ptr<DragFiles> files) : files_(std::move(files)) {}

    QStringList formats() const override { return {QString::fromLatin1(kUriList)}; }
    bool hasFormat(const QString& mimeType) const override { return mimeType == QLatin1String(kUriList); }

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType) const override {
        if (mimeType != QLatin1String(kUriList)) return {};
        if (!produced_) {
            produced_ = true;
            // A request made while the files are made finds no data.
            for (const CString& path : files_->produce()) {
                const QUrl url = QUrl::fromLocalFile(QString::fromStdString(path.toUtf8()));
                list_ += url.toEncoded() + "\r\n";
            }
        }
        if (list_.isEmpty()) return {};
        return list_;
    }

private:
    std::shared_ptr<DragFiles> files_;
    mutable bool produced_ = false;
    mutable QByteArray list_;
};

Qt::DropAction toAction(DWORD effect) {
    if (effect & DROPEFFECT_MOVE) return Qt::MoveAction;
    if (effect & DROPEFFECT_COPY) return Qt::CopyAction;
    return Qt::IgnoreAction;
}

DWORD toEffect(Qt::DropAction action) {
    switch (action) {
        case Qt::MoveAction:
        case Qt::TargetMoveAction: return DROPEFFECT_MOVE;
        case Qt::CopyAction: return DROPEFFECT_COPY;
        default: return DROPEFFECT_NONE;
    }
}

}  // namespace

DWORD DoDragDrop(HWND source, std::shared_ptr<DragFiles> files) {
    if (const DragLoop& loop = dragLoop()) return loop(std::make_shared<FileDragData>(std::move(files)));
    QWidget* widget = windowWidget(source);
    if (!widget) return DROPEFFECT_NONE;
    // Qt owns the drag once it ran: the platform keeps its data while the
    // target may still read it.
    auto* drag = new QDrag(widget);
    drag->setMimeData(new FileDragData(std::move(files)));
    return toEffect(drag->exec(Qt::MoveAction | Qt::CopyAction, toAction(DROPEFFECT_MOVE)));
}

bool isOwnDrag(const QMimeData* data) { return dynamic_cast<const FileDragData*>(data) != nullptr; }

void setDragLoop(DragLoop loop) { dragLoop() = std::move(loop); }

}  // namespace platform::gui
