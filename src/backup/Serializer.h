#pragma once
// One record layout, two directions: a stored class calls the same sequence of
// operations to write its fields (OSerializer) and to read them back
// (ISerializer). Plain little-endian binary without tags or alignment, so the
// reader must call exactly what the writer called.
//
// DWORD and unsigned int are one type here, so their two forms of ioInt are
// one overload.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/com/Com.h"
#include "platform/text/CString.h"
#include "platform/text/WinTypes.h"

class Serializer {
public:
    virtual bool isReading() const = 0;
    virtual bool atEnd() const = 0;
    virtual void ioStdString(std::string& value) = 0;
    virtual void ioGuid(GUID& value) = 0;
    virtual void ioIntVector(std::vector<int32_t>& value) = 0;
    virtual void ioInt64Vector(std::vector<int64_t>& value) = 0;
    virtual void ioStringVector(std::vector<CString>& value) = 0;
    virtual void ioRaw(void* bytes, DWORD length) = 0;
    virtual void ioByteVector(std::vector<BYTE>& value) = 0;
    virtual void ioIntPair(std::pair<int32_t, int32_t>& value) = 0;
    virtual void ioInt(int& value) = 0;
    virtual void ioInt(DWORD& value) = 0;
    virtual void ioBool(bool& value) = 0;
    virtual void ioDouble(double& value) = 0;
    virtual void ioInt64(FILETIME& value) = 0;
    virtual void ioInt64(int64_t& value) = 0;
    // 8-bit text: a character count, then the characters.
    virtual void ioStringA(std::string& value) = 0;
    // UTF-16LE text behind its byte count.
    virtual void ioString(CString& value) = 0;

protected:
    ~Serializer() = default;
};
