#pragma once
// The question to the update server whether a newer version exists. The
// reply is "a b c address": the offered version's major, minor and build,
// and where to fetch it, which must be an "https://" address.
#include <cstdint>

#include "application/update/InetRequest.h"

namespace Internet {

class CUpdateVersionRequest : public InetRequest {
public:
    static constexpr char kObjectPath[] = "/update/brimvelproversion.asp";

    CUpdateVersionRequest(std::string server, Fields fields);

    // major << 48 | minor << 32 | build << 16; 0 until a reply gave one.
    uint64_t OfferedVersion() const { return m_offeredVersion; }
    const CString& UpdateAddress() const { return m_updateAddress; }

protected:
    RequestParameters GetRequestParameters() const override;
    bool ParseReply(const std::string& reply) override;

private:
    uint64_t m_offeredVersion = 0;
    CString m_updateAddress;
};

}  // namespace Internet
