/*
 * Runs one LIST or NLST over the shared connection's easy handle, gathers the reply through
 * appendData into a capped buffer, then splits it into lines that FindNextFile and GetCurrentLine
 * walk. FindFile sets the write callback, custom request and fresh-connect flag for its own
 * transfer only. Afterwards it clears them and calls applyOptions, so the handle's other users
 * find their base options again.
 */
#include "CurlFileFind.h"

#include <curl/curl.h>

#include "EasyCurl.h"
#include "FtpText.h"
#include "ListingLines.h"
#include "shared/EasyException.h"
#include "shared/Trace.h"

CurlFileFind::CurlFileFind(EasyCurl* connection, size_t listingCap) : connection(connection), listingCap(listingCap) {}

size_t CurlFileFind::appendData(char* data, size_t size, size_t count, void* self) {
    auto* find = static_cast<CurlFileFind*>(self);
    const size_t length = size * count;
    // A chunk that would take the buffer past the cap is refused whole and nothing of it is kept.
    // The overflowed flag lets FindFile throw even when libcurl's result would otherwise be
    // accepted.
    if (find->buffer.size() + length > find->listingCap) {
        // Answering less than given makes libcurl end the listing as failed.
        find->overflowed = true;
        return 0;
    }
    find->buffer.append(data, length);
    return length;
}

bool CurlFileFind::FindFile(const CString& path, bool useList) {
    // Every piece of state is reset, so a finder can list again after an earlier listing failed.
    lines.clear();
    buffer.clear();
    current = 0;
    overflowed = false;
    const std::string request = (useList ? "LIST " : "NLST ") + path.toUtf8();
    if (!FTP::isSafeArgument(request)) throw CEasyException(u"FTPCantGetFileList", true);
    CURL* h = connection->handle();
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &CurlFileFind::appendData);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.c_str());
    curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
    const CURLcode result = curl_easy_perform(h);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, nullptr);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, nullptr);
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, nullptr);
    curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 0L);
    connection->applyOptions();
    // CURLE_FTP_COULDNT_RETR_FILE counts as accepted, so a missing path lists no line instead of
    // throwing. A partial reply also yields whatever lines arrived.
    const bool accepted = result == CURLE_OK || result == CURLE_PARTIAL_FILE || result == CURLE_FTP_COULDNT_RETR_FILE;
    if (!accepted || overflowed) {
        trace(
            u"[ CurlFileFind::FindFile ] <error> error occured during execute curl_easy_perform operation, error code "
            u"%d",
            static_cast<int>(result));
        throw CEasyException(u"FTPCantGetFileList", true);
    }
    lines = splitListing(buffer);
    buffer.clear();
    // DIRLISTONLY is cleared after every listing so that it does not stay set for later transfers
    // on the handle.
    curl_easy_setopt(h, CURLOPT_DIRLISTONLY, 0L);
    return !lines.empty();
}

bool CurlFileFind::FindNextFile() {
    // current stops at lines.size(). After the last line, further calls keep returning false and
    // GetCurrentLine gives an empty string.
    if (current < lines.size()) ++current;
    return current < lines.size();
}

CString CurlFileFind::GetCurrentLine() const {
    return current < lines.size() ? lines[current] : CString();
}
