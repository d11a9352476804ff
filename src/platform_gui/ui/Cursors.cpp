/*
 * Maps the standard cursor ids to Qt cursor shapes through handles that are registered once and
 * cached, loads the program's cursor resources by id, and shows the current cursor on a window's
 * widget. SetCursor records the cursor in a file-wide variable and applies it to the capturing
 * window, or else to the window last given to setPointerWindow; a window without a widget shows
 * nothing. A handle that is not a standard-shape object is drawn from its icon image, with masked
 * pixels made transparent. CWaitCursor pushes an application-wide override cursor, and its
 * destructor pops it.
 */
#include "Cursors.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <map>
#include <mutex>

#include "platform/errors/LastError.h"
#include "platform/process/Handles.h"
#include "platform_gui/resources/Resources.h"

namespace platform::gui {
namespace {

// The object behind a standard cursor's handle, holding only the Qt shape it stands for.
class CursorObject final : public platform::HandleObject {
public:
    explicit CursorObject(Qt::CursorShape shape) : shape(shape) {}
    const Qt::CursorShape shape;
};

HCURSOR currentCursor = nullptr;
HWND pointerWindow = nullptr;

// A program cursor as Qt shows it: masked pixels transparent.
QImage cursorImage(const platform::IconImage& image) {
    // Each unmasked pixel gets full alpha ORed in, so its own alpha byte never hides it; each
    // masked pixel becomes 0, which is fully transparent.
    QImage shown(image.width, image.height, QImage::Format_ARGB32);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            shown.setPixel(
                x, y, isMasked(image, x, y) ? 0u : image.argb[static_cast<size_t>(y) * image.width + x] | 0xFF000000u);
    return shown;
}

void show(HWND window, HCURSOR cursor) {
    QWidget* widget = windowWidget(window);
    if (!widget) return;
    const auto object = platform::handleObjectAs<CursorObject>(reinterpret_cast<HANDLE>(cursor));
    platform::IconImage image;
    // A handle that is not a CursorObject is tried as an icon image, as a resource cursor has one;
    // if that also fails (a null cursor, say), the widget gets a blank cursor.
    if (!object && platform::iconImage(cursor, image)) {
        widget->setCursor(QCursor(QPixmap::fromImage(cursorImage(image)), image.hotspotX, image.hotspotY));
        return;
    }
    widget->setCursor(object ? object->shape : Qt::BlankCursor);
}

}  // namespace

void setPointerWindow(HWND window) {
    pointerWindow = window;
}

}  // namespace platform::gui

using namespace platform::gui;

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) {
    static const std::map<uintptr_t, Qt::CursorShape> shapes = {
        {reinterpret_cast<uintptr_t>(IDC_ARROW), Qt::ArrowCursor},
        {reinterpret_cast<uintptr_t>(IDC_IBEAM), Qt::IBeamCursor},
        {reinterpret_cast<uintptr_t>(IDC_WAIT), Qt::WaitCursor},
        {reinterpret_cast<uintptr_t>(IDC_CROSS), Qt::CrossCursor},
        {reinterpret_cast<uintptr_t>(IDC_HAND), Qt::PointingHandCursor},
    };
    static std::mutex mutex;
    static std::map<uintptr_t, HCURSOR> loaded;
    // An integer id with an instance goes to the program's resources; a string name with an
    // instance falls through and fails below.
    if (instance && IS_INTRESOURCE(name))
        return loadCursorResource(static_cast<UINT>(reinterpret_cast<uintptr_t>(name)));
    const auto shape = shapes.find(reinterpret_cast<uintptr_t>(name));
    // A null instance must name one of the five mapped shapes; anything else is rejected here.
    if (instance || shape == shapes.end()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::lock_guard lock(mutex);
    // The entry starts null and is filled once under the mutex, so concurrent first loads of one
    // id register a single handle.
    HCURSOR& cursor = loaded[shape->first];
    if (!cursor) {
        cursor = reinterpret_cast<HCURSOR>(platform::registerHandle(std::make_shared<CursorObject>(shape->second)));
    }
    return cursor;
}

HCURSOR SetCursor(HCURSOR cursor) {
    const HCURSOR previous = currentCursor;
    currentCursor = cursor;
    const HWND capture = GetCapture();
    // The capturing window takes precedence over the window under the pointer.
    show(capture ? capture : pointerWindow, cursor);
    return previous;
}

HCURSOR GetCursor() {
    return currentCursor;
}

CWaitCursor::CWaitCursor() {
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

CWaitCursor::~CWaitCursor() {
    QGuiApplication::restoreOverrideCursor();
}
