#include "FTPDownloader.h"

#include <optional>

#include "CurlFileFind.h"
#include "EasyCurl.h"
#include "ListingLines.h"

namespace FTP {

namespace {

// The size the server gives for the file, without its content; a file that
// is not there fails.
int64_t askSize(const EasyCurl& connection, const std::string& url) {
    CurlHandle query = connection.duplicate();
    curl_easy_setopt(query.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(query.get(), CURLOPT_NOBODY, 1L);
    curl_easy_setopt(query.get(), CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
    curl_off_t length = -1;
    if (curl_easy_perform(query.get()) != CURLE_OK ||
        curl_easy_getinfo(query.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK || length < 0)
        throwTransferError();
    return length;
}

}  // namespace

FTPDownloader::FTPDownloader(EasyCurl* connection, const CString& remotePath, bool unixStyle) : name(remotePath) {
    const std::string url = fileUrl(*connection, remotePath);
    CurlFileFind find(connection);
    std::optional<int64_t> listed;
    if (find.FindFile(remotePath, true)) listed = listedSize(find.GetCurrentLine(), unixStyle);
    size = listed ? *listed : askSize(*connection, url);
    if (size <= 0) {
        channel.markEnded();
        return;
    }
    CurlHandle transfer = connection->duplicate();
    curl_easy_setopt(transfer.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(transfer.get(), CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
    channel.start(std::move(transfer));
}

FTPDownloader::~FTPDownloader() {
    if (!closed) finish();
}

bool FTPDownloader::read(BYTE* buffer, uint64_t length, uint64_t offset) {
    if (closed || offset != position) return false;
    const size_t got = channel.read(buffer, length);
    position += got;
    if (got < length) {
        errorReported = true;
        throwTransferError();
    }
    return true;
}

void FTPDownloader::close() {
    if (closed) return;
    if (finish() || !channel.failed() || errorReported) return;
    errorReported = true;
    throwTransferError();
}

// Answers true when the transfer was stopped before the end of the file.
// Stopping only makes the write callback refuse further bytes, so a transfer
// that delivered the whole file still ends on its own and reports how it
// ended, and one that sends more than was listed cannot wait for room for
// ever.
bool FTPDownloader::finish() {
    closed = true;
    const bool early = position < static_cast<uint64_t>(size) && !channel.ended();
    channel.stop();
    return early;
}

}  // namespace FTP
