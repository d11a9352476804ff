// Posted messages: a queue of our own, drained on the UI thread by one Qt
// event per message, which finds the window again by its handle.
//
// The messages travel under our own lock rather than inside the Qt event:
// Qt hands an event over under locks the thread sanitizer cannot see, so a
// message (and whatever its parameters point at) read out of the event would
// look unsynchronised with the worker that wrote it.
#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <deque>
#include <mutex>

#include "WindowObject.h"
#include "platform/errors/LastError.h"

namespace platform::gui {
namespace {

const QEvent::Type kPostedMessage = static_cast<QEvent::Type>(QEvent::registerEventType());

class MessageQueue final : public QObject {
public:
    void post(const MSG& msg) {
        {
            const std::lock_guard lock(mutex_);
            messages_.push_back(msg);
        }
        QCoreApplication::postEvent(this, new QEvent(kPostedMessage));
    }

    // Only this queue's own events reach it, one per message posted; the
    // event itself is not read (see above).
    void customEvent(QEvent*) override {
        MSG msg;
        {
            const std::lock_guard lock(mutex_);
            if (messages_.empty()) return;
            msg = messages_.front();
            messages_.pop_front();
        }
        guardedCall([&] {
            // A window destroyed since the post gets nothing.
            if (const auto window = windowObject(msg.hwnd); window && !window->destroying) {
                dispatch(*window, msg.message, msg.wParam, msg.lParam);
            }
        });
    }

private:
    std::mutex mutex_;
    std::deque<MSG> messages_;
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
    queue()->post(MSG{window, message, wParam, lParam});
    return TRUE;
}
