#include "ProxyWorker.h"

#include <gio/gio.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

#include "BrimvelServer.h"
#include "ProxyAsyncBrimvelObject.h"
#include "platform/process/Event.h"
#include "platform/process/Handles.h"

namespace shellext {

namespace {

// A library loaded by the file manager cannot be handed times in code.
DWORD menuDeadlineFromEnvironment() {
    const char* set = std::getenv("BRIMVEL_MENU_DEADLINE_MS");
    if (!set || !*set) return ProxyWorkerTimes{}.menuDeadlineMs;
    char* end = nullptr;
    const unsigned long value = std::strtoul(set, &end, 10);
    return *end == '\0' && value > 0 && value <= 600000 ? static_cast<DWORD>(value) : ProxyWorkerTimes{}.menuDeadlineMs;
}

struct Worker {
    // Idle and waiting for work: the gate through which one call at a time
    // gets the worker.
    HANDLE readyEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Starts one cycle.
    HANDLE goEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);

    std::mutex gateMutex;
    ProxyAsyncBrimvelObject* pending = nullptr;  // under gateMutex

    std::mutex lifeMutex;  // starting and stopping
    std::thread thread;
    std::atomic<bool> stopping{false};
    GCancellable* cancel = nullptr;  // set while the thread runs

    std::atomic<DWORD> boundMs{ProxyWorkerTimes{}.boundMs};
    std::atomic<int> callTimeoutMs{ProxyWorkerTimes{}.callTimeoutMs};
    std::atomic<DWORD> menuDeadlineMs{menuDeadlineFromEnvironment()};

    // A library that goes away (the file manager unloads it) ends its worker
    // first: the thread must not outlive the code it runs.
    ~Worker() {
        stop();
        CloseHandle(readyEvent);
        CloseHandle(goEvent);
    }

    void stop();
};

Worker& worker() {
    static Worker instance;
    return instance;
}

void Worker::stop() {
    std::lock_guard lock(lifeMutex);
    if (!thread.joinable()) return;
    stopping.store(true);
    g_cancellable_cancel(cancel);
    SetEvent(goEvent);
    thread.join();
    g_object_unref(cancel);
    cancel = nullptr;
    ResetEvent(goEvent);
    // Nothing may get the gate of a worker that is gone.
    std::lock_guard gate(gateMutex);
    ResetEvent(readyEvent);
    if (pending) pending->Abandon();
    pending = nullptr;
}

ProxyAsyncBrimvelObject* takePending(Worker& w) {
    std::lock_guard lock(w.gateMutex);
    ProxyAsyncBrimvelObject* call = w.pending;
    w.pending = nullptr;
    return call;
}

// One cycle: connect when needed, run the pending call or check the
// connection with a ping, and drop the connection after any failure so that
// the next cycle starts the program again.
void runCycle(Worker& w, IBrimvelObject*& server, GCancellable* cancel) {
    ProxyAsyncBrimvelObject* call = takePending(w);
    if (!server) ConnectBrimvelServer(cancel, w.callTimeoutMs, &server);
    if (!server) {
        if (call) call->Abandon();
        return;
    }
    HRESULT result = S_OK;
    if (call) {
        result = call->Dispatch(server);
    } else {
        _bstr_t id(u"Progress");
        BSTR text = nullptr;
        result = server->GetDictionaryMessage(id.GetBSTR(), &text);
        SysFreeString(text);
    }
    if (FAILED(result)) {
        server->Release();
        server = nullptr;
    }
}

// The worker's state is handed in: the thread may still run while the
// library's statics are being destroyed.
void workerProc(Worker& w, GCancellable* cancel) {
    IBrimvelObject* server = nullptr;
    // Idle from its start (StartProxyWorker said so); idle again after each
    // cycle.
    for (;;) {
        WaitForSingleObject(w.goEvent, INFINITE);
        if (w.stopping.load()) break;
        try {
            runCycle(w, server, cancel);
        } catch (...) {
            // A failed cycle must not end the worker; the next one starts over.
        }
        SetEvent(w.readyEvent);
    }
    if (server) server->Release();
}

}  // namespace

ProxyWorkerTimes proxyWorkerTimes() {
    Worker& w = worker();
    return {w.boundMs.load(), w.callTimeoutMs.load(), w.menuDeadlineMs.load()};
}

void setProxyWorkerTimes(const ProxyWorkerTimes& times) {
    Worker& w = worker();
    w.boundMs.store(times.boundMs);
    w.callTimeoutMs.store(times.callTimeoutMs);
    w.menuDeadlineMs.store(times.menuDeadlineMs);
}

DWORD BoundUntil(Deadline deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return 0;
    return static_cast<DWORD>(std::min<long long>(left.count(), worker().boundMs.load()));
}

void StartProxyWorker() {
    Worker& w = worker();
    std::lock_guard lock(w.lifeMutex);
    if (w.thread.joinable()) return;
    w.stopping.store(false);
    w.cancel = g_cancellable_new();
    w.thread = std::thread(workerProc, std::ref(w), w.cancel);
    // A new worker is idle from the start: the first caller of the process
    // must not be refused because the thread has not run yet. Work handed
    // over before it waits stays in the go event.
    SetEvent(w.readyEvent);
}

bool WaitProxyWorkerIdle(DWORD milliseconds) {
    return WaitForSingleObject(worker().readyEvent, milliseconds) == WAIT_OBJECT_0;
}

bool WaitProxyWorkerReady(DWORD milliseconds) {
    StartProxyWorker();
    return WaitProxyWorkerIdle(milliseconds);
}

bool PrimeProxyWorker(DWORD milliseconds) {
    StartProxyWorker();
    if (!TakeProxyGate(nullptr)) return false;
    return WaitProxyWorkerIdle(milliseconds);
}

bool TakeProxyGate(ProxyAsyncBrimvelObject* call) {
    Worker& w = worker();
    std::lock_guard lock(w.gateMutex);
    // Two callers that both saw the worker idle: only the first gets it.
    if (WaitForSingleObject(w.readyEvent, 0) != WAIT_OBJECT_0) return false;
    w.pending = call;
    ResetEvent(w.readyEvent);
    SetEvent(w.goEvent);
    return true;
}

void StopProxyWorker() {
    worker().stop();
}

}  // namespace shellext
