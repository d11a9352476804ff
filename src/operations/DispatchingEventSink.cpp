/*
 * Throttles an operation's progress and status events by an injectable clock and sends them
 * synchronously to the receiver on the UI thread; the finish is posted instead. The overall, item
 * and status events each keep their own last-sent time and flag.
 */
#include "DispatchingEventSink.h"

#include <chrono>

#include "AbstractOperation.h"
#include "Functor.h"

namespace {
constexpr ULONGLONG kProgressIntervalMs = 200;
constexpr ULONGLONG kStatusIntervalMs = 100;
}  // namespace

ULONGLONG DispatchingEventSink::steadyMilliseconds() {
    using namespace std::chrono;
    return static_cast<ULONGLONG>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

DispatchingEventSink::DispatchingEventSink(platform::UiDispatcher& dispatcher, OperationEventReceiver& receiver,
                                           Clock clock)
    : dispatcher_(dispatcher), receiver_(receiver), clock_(std::move(clock)) {}

bool DispatchingEventSink::due(ULONGLONG& last, bool& sentBefore, ULONGLONG interval) {
    const ULONGLONG now = clock_();
    // With an interval of 200, a send at 1000 holds back later calls until the clock reads 1200.
    if (sentBefore && now - last < interval) return false;
    last = now;
    sentBefore = true;
    return true;
}

bool DispatchingEventSink::itemDue(const CString& text, ULONGLONG done, ULONGLONG total) {
    // An item's end always passes, or its row would never show it finished.
    if (done == total || !itemSent_ || text != lastItemText_) {
        lastItem_ = clock_();
        itemSent_ = true;
        lastItemText_ = text;
        return true;
    }
    return due(lastItem_, itemSent_, kProgressIntervalMs);
}

void DispatchingEventSink::onProgress(const CString& text, ULONGLONG done, ULONGLONG total) {
    const bool pass = text.Find(u"%TOTAL%") >= 0 ? due(lastTotal_, totalSent_, kProgressIntervalMs)
                                                  : itemDue(text, done, total);
    if (!pass) return;
    dispatcher_.sendSync([&] { receiver_.progressChanged(text, done, total); });
}

void DispatchingEventSink::onStatus(const CString& text) {
    // An empty status skips the throttle and leaves lastStatus_ unchanged.
    if (!text.IsEmpty() && !due(lastStatus_, statusSent_, kStatusIntervalMs)) return;
    dispatcher_.sendSync([&] { receiver_.statusChanged(text); });
}

void DispatchingEventSink::onFinished(AbstractOperation* operation) {
    const int type = operation->getOperationType();
    // Type and result are read now because the posted lambda may run after the operation is gone;
    // the lambda takes the result by move.
    std::any result = operation->getResult();
    OperationEventReceiver& receiver = receiver_;
    dispatcher_.post([&receiver, type, result = std::move(result)] { receiver.operationFinished(type, result); });
}

void DispatchingEventSink::runSync(Functor* functor) {
    dispatcher_.sendSync([functor] { (*functor)(); });
}
