#pragma once
// Appends every value to a byte string the caller owns.
#include "Serializer.h"

class OSerializer : public Serializer {
public:
    explicit OSerializer(std::string& output) : out_(&output) {}
    virtual ~OSerializer() = default;

    bool isReading() const override { return false; }
    bool atEnd() const override { return false; }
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

    // Zero-fills the output up to `total` bytes, for records kept at a
    // constant size so that they can be rewritten in place.
    virtual void padTo(DWORD total);

private:
    void put32(uint32_t value);
    void put64(uint64_t value);
    void putCount(size_t count);

    std::string* out_;
};
