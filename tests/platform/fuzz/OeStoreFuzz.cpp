#include "OeStoreFuzz.h"

#include <stdlib.h>

#include <algorithm>
#include <string_view>

#include "platform/mail/oestore/MessageHeaders.h"
#include "platform/mail/oestore/StoreError.h"
#include "platform/mail/oestore/StoreTables.h"

namespace {

using platform::oestore::StoreError;

template <typename Parse, typename Encode>
void readBack(std::string_view bytes, Parse parse, Encode encode) {
    try {
        if (encode(parse(bytes)) != bytes) abort();
    } catch (const StoreError& error) {
        if (error.kind() != StoreError::Kind::Damaged) abort();
    }
}

}  // namespace

void fuzzOeStore(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    readBack(bytes, platform::oestore::parseFolderTable, platform::oestore::encodeFolderTable);
    readBack(bytes, platform::oestore::parseMessageTable, platform::oestore::encodeMessageTable);
    // A field's value is a piece of the header, so it is never longer than
    // the bytes looked at.
    for (const char* name : {"Message-ID", "Subject", "Date"}) {
        const auto value = platform::oestore::headerField(bytes, name);
        if (value && value->size() > std::min(bytes.size(), platform::oestore::kHeaderLimit)) abort();
    }
    // A start that holds the header's end answers as the whole message: the
    // store's MIME messages read no further.
    const std::string_view start = bytes.substr(0, bytes.empty() ? 0 : data[0] % bytes.size());
    if (platform::oestore::holdsHeaderEnd(start))
        for (const char* name : {"Message-ID", "Subject", "Date"})
            if (platform::oestore::headerField(start, name) != platform::oestore::headerField(bytes, name)) abort();
}
