#pragma once
// A 64-bit count narrowed to 32 bits, refused when it does not fit.
#include <cstdint>
#include <exception>
#include <string>

namespace settings {

class bad_int64_cast : public std::exception {
public:
    explicit bad_int64_cast(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

namespace details {

// Throws bad_int64_cast "Can't convert int64 value (<value>) to <target>"
// when the upper 32 bits are above zero; otherwise the lower 32 bits.
uint32_t int64_cast(int64_t value, const char* targetName);

}  // namespace details

}  // namespace settings
