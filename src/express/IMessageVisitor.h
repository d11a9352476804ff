#pragma once
// Receives the saved messages of a restored mail-store file one by one.
#include <cstdint>
#include <string_view>

namespace OutlookX {

class IMessageVisitor {
public:
    virtual ~IMessageVisitor() = default;
    // The message's bytes and its flags in the store's form; false stops the
    // walk before the next message is read.
    virtual bool visit(std::string_view message, uint32_t storeFlags) = 0;
};

}  // namespace OutlookX
