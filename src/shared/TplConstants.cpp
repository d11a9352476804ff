#include "TplConstants.h"

#include "platform/LastError.h"
#include "platform/RandomBytes.h"

namespace CryptoPP {

void randomSalt(byte* salt, size_t length) {
    if (!platform::randomBytes(salt, length))
        throw Exception(Exception::IO_ERROR,
                        "randomSalt: no random bytes from the kernel, error " + std::to_string(GetLastError()));
}

}  // namespace CryptoPP
