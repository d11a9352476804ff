#pragma once
// One folder or file listing over a connection, read line by line.
#include <cstddef>
#include <string>
#include <vector>

#include "platform/text/CString.h"

class EasyCurl;

class CurlFileFind {
public:
    // Large storages list thousands of chunks per folder.
    static constexpr size_t kListingCap = 64 * 1024 * 1024;

    explicit CurlFileFind(EasyCurl* connection, size_t listingCap = kListingCap);

    // Lists `path` with LIST (useList) or NLST, on a new connection. True when
    // a line came back, with the first line current. Throws CEasyException
    // "FTPCantGetFileList" when the listing fails, outgrows the cap, or the
    // path holds a CR, LF or NUL; a missing path lists no line.
    bool FindFile(const CString& path, bool useList);
    bool FindNextFile();
    CString GetCurrentLine() const;

private:
    static size_t appendData(char* data, size_t size, size_t count, void* self);

    EasyCurl* connection;
    std::vector<CString> lines;
    size_t current = 0;
    std::string buffer;
    size_t listingCap;
    bool overflowed = false;
};
