/*
 * Posts a form to the update server through libcurl and hands a bounded reply to the subclass.
 * Send builds the headers and options from GetRequestParameters. perform drives the transfer
 * through a multi handle in slices, so the stop check is asked between them, while collect keeps
 * the body up to kMaxReply. Any setup failure, transfer error, status other than 200 or rejected
 * reply throws, and Succeeded stays false.
 */
#include "application/update/InetRequest.h"

#include <curl/curl.h>

#include <memory>
#include <utility>

#include "application/update/UpdateConnection.h"
#include "shared/EasyException.h"

namespace Internet {

namespace {

constexpr size_t kMaxErrorText = 260;
// How long the transfer runs before the stop check is asked again.
constexpr int kStopCheckSliceMs = 100;
constexpr long kStatusOk = 200;

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using Multi = std::unique_ptr<CURLM, MultiDeleter>;
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

[[noreturn]] void throwNoConnection() {
    throw CEasyException(CString(u"MsgCantEstablishConnection"), true);
}

// libcurl's own words for what went wrong, as they are.
[[noreturn]] void throwTransferError(CURLcode code, const char* detail) {
    std::string text = detail && *detail ? detail : curl_easy_strerror(code);
    if (text.size() > kMaxErrorText) text.resize(kMaxErrorText);
    throw CEasyException(CString::fromUtf8(text), false);
}

bool isKept(unsigned char byte) {
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
           byte == '-' || byte == '.' || byte == '_';
}

struct Transfer {
    std::string reply;
    bool tooLong = false;
};

// libcurl's write callback: returning fewer bytes than it was given makes libcurl end the transfer
// with an error. For example, with 65,000 bytes kept, a 1,000-byte chunk would reach 66,000, above
// 65,536, so it is refused.
size_t collect(char* data, size_t size, size_t count, void* transfer) {
    auto* self = static_cast<Transfer*>(transfer);
    const size_t total = size * count;
    if (self->reply.size() + total > InetRequest::kMaxReply) {
        self->tooLong = true;
        return 0;
    }
    self->reply.append(data, total);
    return total;
}

// Runs the transfer in short slices so that a stop is heard within one.
CURLcode perform(CURL* handle, const InetRequest::StopCheck& stopped) {
    Multi multi(curl_multi_init());
    if (!multi || curl_multi_add_handle(multi.get(), handle) != CURLM_OK) throwNoConnection();
    // Starts at 1 so the loop is entered; curl_multi_perform then sets it to the transfers still
    // going, here 0 or 1.
    int running = 1;
    CURLcode result = CURLE_OK;
    while (running > 0) {
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        // A finished transfer leaves before the stop check, so a reply already complete is never
        // discarded as stopped.
        if (running == 0) break;
        if (stopped && stopped()) {
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        if (curl_multi_poll(multi.get(), nullptr, 0, kStopCheckSliceMs, nullptr) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
    }
    // The transfer's own result is read only when it ran to the end; an abort or a multi failure
    // keeps the code set above.
    if (running == 0) {
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi.get(), &left))
            if (message->msg == CURLMSG_DONE && message->easy_handle == handle) result = message->data.result;
    }
    // The easy handle leaves the multi before the multi is cleaned up, so Send can still read the
    // response code from it afterwards.
    curl_multi_remove_handle(multi.get(), handle);
    return result;
}

}  // namespace

CString UrlEncode(const CString& text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string encoded;
    // For example "a b/é" becomes "a+b%2f%c3%a9": é is two UTF-8 bytes, each encoded.
    for (const unsigned char byte : text.toUtf8()) {
        if (isKept(byte)) {
            encoded += static_cast<char>(byte);
        } else if (byte == ' ') {
            encoded += '+';
        } else {
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0x0F];
        }
    }
    return CString::fromUtf8(encoded);
}

InetRequest::InetRequest(std::string agent, std::string server, Fields fields)
    : m_agent(std::move(agent)), m_server(std::move(server)), m_fields(std::move(fields)) {}

std::string InetRequest::EncodeFields() const {
    std::string body;
    for (const auto& [name, value] : m_fields) {
        if (!body.empty()) body += '&';
        body += name + '=' + value;
    }
    return body;
}

void InetRequest::Send(const StopCheck& stopped) {
    // Cleared first, so a send that throws partway never reports an earlier success.
    m_succeeded = false;
    const RequestParameters parameters = GetRequestParameters();
    Easy handle(curl_easy_init());
    if (!handle) throwNoConnection();
    // A failed curl_slist_append leaves the old list intact, so it is freed by hand before
    // throwing; after the loop HeaderList owns it.
    curl_slist* list = nullptr;
    std::vector<std::string> headers = parameters.headers;
    if (parameters.noCache) {
        headers.emplace_back("Cache-Control: no-cache");
        headers.emplace_back("Pragma: no-cache");
    }
    // The form is small: it goes with the request, without asking first.
    headers.emplace_back("Expect:");
    for (const std::string& header : headers) {
        curl_slist* longer = curl_slist_append(list, header.c_str());
        if (!longer) {
            curl_slist_free_all(list);
            throwNoConnection();
        }
        list = longer;
    }
    HeaderList headerList(list);
    const std::string address = "https://" + m_server + parameters.objectPath;
    const std::string body = EncodeFields();
    // libcurl holds the transfer, the error buffer and the header list by address, so each must
    // outlive perform.
    Transfer transfer;
    char errorText[CURL_ERROR_SIZE] = {};
    CURL* easy = handle.get();
    bool ok = applyUpdateConnectionOptions(easy) && curl_easy_setopt(easy, CURLOPT_URL, address.c_str()) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_USERAGENT, m_agent.c_str()) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headerList.get()) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &collect) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer) == CURLE_OK;
    // Only a POST carries the body, and any other verb keeps libcurl's default GET. The size is
    // set before COPYPOSTFIELDS, so libcurl copies exactly body.size() bytes.
    if (ok && parameters.verb == "POST") {
        ok = curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size())) == CURLE_OK &&
             curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, body.c_str()) == CURLE_OK;
    }
    if (!ok) throwNoConnection();
    const CURLcode result = perform(easy, stopped);
    // An overlong reply also ends with a libcurl error, but it is reported below as no connection
    // instead.
    if (result != CURLE_OK && !transfer.tooLong) throwTransferError(result, errorText);
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    if (transfer.tooLong || status != kStatusOk || !ParseReply(transfer.reply)) throwNoConnection();
    m_succeeded = true;
}

}  // namespace Internet
