/*
 * Runs one libcurl transfer on a thread of its own and passes its bytes to or from the storage
 * side through one locked buffer. start sets get (upload) or put (download) as libcurl's callback,
 * with the channel as its data pointer, then starts run, which performs the transfer and sets the
 * end flags. Both sides wait on one condition variable and notify after each change to the buffer
 * or the flags, so no waiter misses a change. finish or stop joins the thread, and the destructor
 * stops a thread still joinable.
 */
#include "TransferChannel.h"

#include <algorithm>
#include <cstring>

#include "FtpText.h"
#include "platform/text/TextTranslator.h"
#include "shared/BackupErrors.h"

namespace FTP {

void throwTransferError() {
    throw CriticalMediaError(platform::translateText(u"MsgErrorWriteProtect"));
}

std::string fileUrl(const EasyCurl& connection, const CString& remotePath) {
    const std::string path = remotePath.toUtf8();
    // A path refused by isSafeArgument throws before any URL is built.
    if (!isSafeArgument(path)) throwTransferError();
    return connection.getUrl() + "/" + encodePath(path);
}

TransferChannel::~TransferChannel() {
    // stop sets `stopped` first, so a callback blocked in its wait returns and the join can end.
    if (thread.joinable()) stop();
}

void TransferChannel::start(CurlHandle transfer) {
    CURL* h = transfer.get();
    if (isUpload) {
        curl_easy_setopt(h, CURLOPT_READFUNCTION, &TransferChannel::get);
        curl_easy_setopt(h, CURLOPT_READDATA, this);
        curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    } else {
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &TransferChannel::put);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
    }
    // The options are all set before the thread starts; the handle moves into run, so the transfer
    // thread alone uses it from here on.
    thread = std::thread(&TransferChannel::run, this, std::move(transfer));
}

void TransferChannel::markEnded() {
    const std::lock_guard guard(lock);
    end = true;
    threadDone = true;
}

void TransferChannel::run(CurlHandle transfer) {
    const CURLcode result = curl_easy_perform(transfer.get());
    // The handle is freed on the transfer thread before the end is announced.
    transfer.reset();
    const std::lock_guard guard(lock);
    // A failure is only recorded; the storage side sees it through failed() and through write's
    // wait.
    if (result != CURLE_OK) error = true;
    end = true;
    threadDone = true;
    changed.notify_all();
}

size_t TransferChannel::get(char* data, size_t size, size_t count, void* channel) {
    auto* self = static_cast<TransferChannel*>(channel);
    const size_t want = size * count;
    std::unique_lock guard(self->lock);
    // A full block is awaited unless the upload has ended or stopped. Example: libcurl asks for
    // 16384 bytes with 10000 buffered; get waits for 6384 more, or for finish, then hands over
    // 10000.
    self->changed.wait(guard, [&] { return self->buffer.size() >= want || self->end || self->stopped; });
    // The abort makes curl_easy_perform fail, so run sets `error`.
    if (self->stopped) return CURL_READFUNC_ABORT;
    const size_t n = std::min(want, self->buffer.size());
    if (n != 0 && data) {
        std::memcpy(data, self->buffer.data(), n);
        self->buffer.erase(0, n);
    }
    self->changed.notify_all();
    // Answering 0 once the buffer is empty and the upload has ended tells libcurl the upload is
    // complete.
    return n;
}

size_t TransferChannel::put(char* data, size_t size, size_t count, void* channel) {
    auto* self = static_cast<TransferChannel*>(channel);
    const size_t n = size * count;
    std::unique_lock guard(self->lock);
    // A reader waiting for a block larger than the limit lets the buffer grow
    // to that block.
    self->changed.wait(guard, [&] {
        return self->buffer.size() <= kBufferLimit || self->buffer.size() < self->wanted || self->stopped;
    });
    // Answering less than given makes libcurl end the transfer.
    if (self->stopped) return 0;
    if (n != 0 && data) self->buffer.append(data, n);
    self->changed.notify_all();
    return n;
}

void TransferChannel::write(const BYTE* data, size_t length) {
    std::unique_lock guard(lock);
    // error and threadDone end the wait, so the storage side never blocks on a transfer that is
    // gone; bytes written after threadDone are dropped.
    changed.wait(guard, [&] { return buffer.size() <= kBufferLimit || error || threadDone; });
    if (length != 0 && data && !threadDone) buffer.append(reinterpret_cast<const char*>(data), length);
    changed.notify_all();
}

size_t TransferChannel::read(BYTE* data, size_t length) {
    std::unique_lock guard(lock);
    // `wanted` is published before the wait so put lets the buffer grow past kBufferLimit.
    // Example: a read of 300000 bytes with a limit of 262144; without it put would pause near the
    // limit and this read would wait forever.
    wanted = length;
    changed.notify_all();
    // For a download, `end` is set only by run, when the transfer is over.
    changed.wait(guard, [&] { return buffer.size() >= length || end; });
    wanted = 0;
    const size_t n = std::min(length, buffer.size());
    if (n != 0 && data) {
        std::memcpy(data, buffer.data(), n);
        buffer.erase(0, n);
    }
    changed.notify_all();
    return n;
}

void TransferChannel::finish() {
    {
        const std::lock_guard guard(lock);
        // A download's end comes from run, so finish only waits for the transfer to complete.
        if (isUpload) end = true;
        changed.notify_all();
    }
    join();
}

void TransferChannel::stop() {
    {
        const std::lock_guard guard(lock);
        // get sees this and aborts; put sees it and answers 0.
        stopped = true;
        changed.notify_all();
    }
    join();
}

void TransferChannel::join() {
    // The check lets finish, stop and the destructor each call join, in any order.
    if (thread.joinable()) thread.join();
}

}  // namespace FTP
