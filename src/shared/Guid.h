#pragma once
// GUIDs and their one text form: the 16 bytes in memory order (Data1, Data2
// and Data3 little-endian) as upper-case hexadecimal pairs grouped 4-2-2-2-6
// with "-", no braces. {00112233-4455-6677-8899-AABBCCDDEEFF} is written
// 33221100-5544-7766-8899-AABBCCDDEEFF. The text is stored in storages.
#include <array>

#include "platform/com/Com.h"
#include "platform/text/CString.h"

class Guid {
public:
    using Bytes = std::array<BYTE, 16>;

    // A new GUID; not getting one is fatal.
    Guid();
    virtual ~Guid() = default;

    const GUID& get() const { return data_; }
    CString toString() const { return toString(data_); }

    static CString toString(const Bytes& bytes);
    static CString toString(const GUID& guid) { return toString(toBytes(guid)); }
    // Never fails: digit pairs that are missing or not hexadecimal give 0;
    // the "-" characters are not checked.
    static GUID fromString(const CString& text);

    static Bytes toBytes(const GUID& guid);
    static GUID fromBytes(const Bytes& bytes);

private:
    GUID data_;
};
