#include "FtpListingFuzz.h"

#include <string_view>

#include "devices/ftp/ListingLines.h"

void fuzzFtpListing(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (const CString& line : splitListing(bytes)) {
        for (const bool unixStyle : {true, false}) {
            isDirectoryLine(line, unixStyle);
            sizeFromLine(line, unixStyle);
        }
        nameFromLine(line);
    }
    // A single line as a caller may hand it over, with whatever bytes it holds.
    const CString whole = CString::fromUtf8(bytes);
    sizeFromLine(whole, true);
    sizeFromLine(whole, false);
    nameFromLine(whole);
}
