// Posted messages: Qt events for an object on the UI thread, which finds the
// window again by its handle when the event arrives.
#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include "WindowObject.h"
#include "platform/LastError.h"

namespace platform::gui {
namespace {

const QEvent::Type kPostedMessage = static_cast<QEvent::Type>(QEvent::registerEventType());

class PostedMessage final : public QEvent {
public:
    explicit PostedMessage(const MSG& msg) : QEvent(kPostedMessage), msg(msg) {}
    const MSG msg;
};

class MessageQueue final : public QObject {
public:
    void customEvent(QEvent* event) override {
        if (event->type() != kPostedMessage) return;
        const MSG msg = static_cast<PostedMessage*>(event)->msg;
        guardedCall([&] {
            // A window destroyed since the post gets nothing.
            if (const auto window = windowObject(msg.hwnd); window && !window->destroying) {
                dispatch(*window, msg.message, msg.wParam, msg.lParam);
            }
        });
    }
};

// Made on the UI thread with the first window, so that it lives there.
MessageQueue* queue() {
    static MessageQueue* instance = [] {
        auto* q = new MessageQueue;
        q->moveToThread(QCoreApplication::instance()->thread());
        return q;
    }();
    return instance;
}

}  // namespace
}  // namespace platform::gui

using namespace platform::gui;

BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!anyWindowObject(window) || !QCoreApplication::instance()) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    QCoreApplication::postEvent(queue(), new PostedMessage(MSG{window, message, wParam, lParam}));
    return TRUE;
}
