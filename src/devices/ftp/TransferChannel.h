#pragma once
// The state one file transfer shares between the storage side and its
// transfer thread: a bounded byte buffer and the flags each side sets. The
// thread runs libcurl on a handle of its own and is always joined, so the
// channel outlives every callback.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

#include "EasyCurl.h"
#include "platform/text/WinTypes.h"

namespace FTP {

class TransferChannel {
public:
    // The writer pauses while more than this is buffered.
    static constexpr size_t kBufferLimit = 262144;

    explicit TransferChannel(bool isUpload) : isUpload(isUpload) {}
    // Stops a transfer still running and joins its thread.
    ~TransferChannel();
    TransferChannel(const TransferChannel&) = delete;
    TransferChannel& operator=(const TransferChannel&) = delete;

    // Runs `transfer`, a handle with the file's URL set, on the transfer
    // thread, with this channel as its data source or sink.
    void start(CurlHandle transfer);
    // A transfer that never starts: nothing will come.
    void markEnded();

    // Storage side of an upload: waits for room (or a failed transfer), then
    // appends the bytes.
    void write(const BYTE* data, size_t length);
    // Storage side of a download: waits until `length` bytes are there or the
    // transfer has ended, and takes up to `length` bytes; answers how many.
    size_t read(BYTE* data, size_t length);

    // Upload: no more data comes; the thread sends what is buffered and ends.
    // Waits for the thread.
    void finish();
    // Ends the transfer without completing it: an upload is aborted, a
    // download stops taking data. Waits for the thread.
    void stop();

    bool failed() const { return error; }
    bool ended() const { return threadDone; }

private:
    // libcurl's read callback of an upload.
    static size_t get(char* data, size_t size, size_t count, void* channel);
    // libcurl's write callback of a download.
    static size_t put(char* data, size_t size, size_t count, void* channel);
    void run(CurlHandle transfer);
    void join();

    std::mutex lock;
    std::condition_variable changed;
    std::string buffer;
    // The block a download's reader waits for.
    size_t wanted = 0;
    std::atomic<bool> error{false};
    // Upload: the storage side has closed. Download: the transfer has ended.
    std::atomic<bool> end{false};
    std::atomic<bool> threadDone{false};
    std::atomic<bool> stopped{false};
    const bool isUpload;
    std::thread thread;
};

// The one failure of a transfer as the storage pipeline sees it: a
// CriticalMediaError with the translated "MsgErrorWriteProtect".
[[noreturn]] void throwTransferError();

// The URL of a file below the connection's server; `remotePath` starts with
// "/". Throws the transfer error for a path with a CR, LF or NUL.
std::string fileUrl(const EasyCurl& connection, const CString& remotePath);

}  // namespace FTP
