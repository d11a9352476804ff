/*
 * Sends one file over a copy of the connection's handle: the constructor starts the transfer,
 * write feeds it and close finishes it once, and a failure is thrown by the first write or close
 * that sees it.
 */
#include "FTPUploader.h"

#include "EasyCurl.h"

namespace FTP {

FTPUploader::FTPUploader(EasyCurl* connection, const CString& remotePath) : name(remotePath) {
    const std::string url = fileUrl(*connection, remotePath);
    CurlHandle transfer = connection->duplicate();
    curl_easy_setopt(transfer.get(), CURLOPT_URL, url.c_str());
    // With libcurl's no-CWD method the whole path goes with the transfer command, so the server's
    // current folder does not matter.
    curl_easy_setopt(transfer.get(), CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
    channel.start(std::move(transfer));
}

FTPUploader::~FTPUploader() {
    if (!closed) channel.stop();
}

bool FTPUploader::write(const BYTE* data, uint64_t length) {
    channel.write(data, length);
    checkError();
    return true;
}

void FTPUploader::close() {
    if (!closed) {
        closed = true;
        channel.finish();
    }
    checkError();
}

void FTPUploader::checkError() {
    if (!channel.failed() || errorReported) return;
    errorReported = true;
    throwTransferError();
}

}  // namespace FTP
