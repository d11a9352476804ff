/*
 * Passes a header through the serializer as its 16 key bytes, then flags, then size.
 */
#include "MessageHeader.h"

#include "backup/Serializer.h"

namespace OutlookX {

void MessageHeader::serialize(Serializer& serializer) {
    serializer.ioRaw(key.bytes.data(), static_cast<DWORD>(key.bytes.size()));
    serializer.ioInt(flags);
    serializer.ioInt(size);
}

}  // namespace OutlookX
