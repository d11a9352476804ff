#pragma once
// A form POST to the update server over HTTPS (libcurl, certificates
// checked). Subclasses give the path, the headers and the reading of the
// reply. Every failure is a CEasyException: libcurl's own error text
// (untranslated), otherwise "MsgCantEstablishConnection".
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/text/CString.h"

namespace Internet {

// The form encoding of a text's UTF-8 bytes: letters, digits, '-', '.', '_'
// kept, a space as '+', every other byte as '%' and two lower-case hex
// digits.
CString UrlEncode(const CString& text);

class InetRequest {
public:
    // Field names with their already encoded values, sent in name order.
    using Fields = std::map<std::string, std::string>;
    // Asked between the transfer's steps; true ends it at once.
    using StopCheck = std::function<bool()>;

    // `server` is "host" or "host:port"; the request goes to
    // "https://<server><path>".
    InetRequest(std::string agent, std::string server, Fields fields);
    virtual ~InetRequest() = default;
    InetRequest(const InetRequest&) = delete;
    InetRequest& operator=(const InetRequest&) = delete;

    // Sends the form and hands a complete 200 reply to ParseReply; throws
    // CEasyException when anything fails, also when the reply did not parse
    // or `stopped` said so.
    void Send(const StopCheck& stopped = {});
    bool Succeeded() const { return m_succeeded; }

    // "name=value" pairs in name order, joined by '&'.
    std::string EncodeFields() const;

    // A reply longer than this is not a version document.
    static constexpr size_t kMaxReply = 64 * 1024;

protected:
    struct RequestParameters {
        std::string objectPath;
        std::vector<std::string> headers;
        std::string verb;
        // Asks caches on the way to pass the request to the server.
        bool noCache = false;
    };
    virtual RequestParameters GetRequestParameters() const { return {}; }
    virtual bool ParseReply(const std::string& reply) = 0;

private:
    std::string m_agent;
    std::string m_server;
    Fields m_fields;
    bool m_succeeded = false;
};

}  // namespace Internet
