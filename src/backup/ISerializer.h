#pragma once
// Reads values from the front of a record's data block, which must outlive
// the serializer. A read that needs more bytes than remain throws
// std::runtime_error "serialization error: not enough data" and consumes
// nothing; counts are checked against the bytes left before anything is
// allocated for them, so a damaged record cannot exhaust memory.
#include "Serializer.h"

class ISerializer : public Serializer {
public:
    ISerializer(const void* data, DWORD length) : next_(static_cast<const BYTE*>(data)), left_(length) {}
    explicit ISerializer(const std::string& data)
        : ISerializer(data.data(), static_cast<DWORD>(data.size())) {}
    ISerializer(std::string&&) = delete;  // the data must outlive the reader
    virtual ~ISerializer() = default;

    bool isReading() const override { return true; }
    bool atEnd() const override { return left_ == 0; }
    void ioStdString(std::string& value) override;
    void ioGuid(GUID& value) override;
    void ioIntVector(std::vector<int32_t>& value) override;
    void ioInt64Vector(std::vector<int64_t>& value) override;
    void ioStringVector(std::vector<CString>& value) override;
    void ioRaw(void* bytes, DWORD length) override;
    void ioByteVector(std::vector<BYTE>& value) override;
    void ioIntPair(std::pair<int32_t, int32_t>& value) override;
    void ioInt(int& value) override;
    void ioInt(DWORD& value) override;
    void ioBool(bool& value) override;
    void ioDouble(double& value) override;
    void ioInt64(FILETIME& value) override;
    void ioInt64(int64_t& value) override;
    void ioStringA(std::string& value) override;
    void ioString(CString& value) override;

    BYTE read1();
    DWORD read4();
    uint64_t read8();
    std::pair<DWORD, DWORD> read8Pair();

    DWORD bytesLeft() const { return left_; }

private:
    void require(uint64_t count) const;
    const BYTE* take(DWORD count);
    // A count read for `elementSize`-byte elements, checked against the bytes
    // behind it; the count is consumed only when it fits.
    DWORD readCount(DWORD elementSize);

    const BYTE* next_;
    DWORD left_;
};
