#pragma once
// The program's UI dispatcher: work from other threads runs on the
// QApplication's thread, inside whatever loop that thread is in (the
// application's, a modal dialog's, pumpFor's).
//
// The hand-off between a sender and the UI thread is our own queue under our
// own mutex and condition variable; other threads only wake the UI thread
// through an eventfd that a socket notifier watches, so they never touch
// Qt's objects. When the application's loop ends the dispatcher closes.
//
// The UI thread never blocks on another thread without pumping: it waits
// through pumpFor (as the operation queue's waitOperationsDone does), so a
// send from the thread it waits for is served meanwhile.
#include <QObject>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/messages/UiDispatcher.h"

class QEventLoop;
class QSocketNotifier;

namespace platform::gui {

class QtUiDispatcher final : public QObject, public platform::UiDispatcher {
public:
    // Made on the UI thread, once the QApplication exists.
    QtUiDispatcher();
    // Closes the dispatcher; on the UI thread.
    ~QtUiDispatcher() override;
    QtUiDispatcher(const QtUiDispatcher&) = delete;
    QtUiDispatcher& operator=(const QtUiDispatcher&) = delete;

    bool sendSync(const std::function<void()>& fn) override;
    bool post(std::function<void()> fn) override;
    void pumpFor(DWORD ms) override;
    bool isUiThread() const override;
    void close() override;

private:
    struct Send {
        bool done = false;
        bool notRun = false;
        std::exception_ptr error;
    };
    struct Task {
        std::function<void()> posted;
        const std::function<void()>* sent = nullptr;  // the sender's, alive while it waits
        std::shared_ptr<Send> send;                   // null for posted work
    };

    // On the UI thread: runs the queued work in order; true when some ran.
    bool runQueued();
    void wake();

    const std::thread::id uiThread_;
    int wakeFd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    // The pumpFor loops running on the UI thread, innermost last.
    std::vector<QEventLoop*> pumps_;

    std::mutex mutex_;
    std::condition_variable finished_;
    std::deque<Task> tasks_;
    bool closed_ = false;
};

}  // namespace platform::gui
