#pragma once
// Registry access for the conversion of old settings, over one open key.
#include "platform/registry/Registry.h"
#include "platform/text/WinTypes.h"
#include "platform/time/FileTime.h"

namespace compatibility {

// Every operation but kind() returns a Win32 error code (0 for success).
class IRegAccessor {
public:
    // The form in which the key keeps its texts; 0: plain texts.
    virtual int kind() = 0;
    virtual LONG Create(HKEY parent, const char16_t* subKey, const char16_t* className, DWORD options,
                        REGSAM access) = 0;
    virtual LONG Open(HKEY parent, const char16_t* subKey, REGSAM access) = 0;
    virtual LONG Close() = 0;
    virtual LONG SetStringValue(const char16_t* name, const char16_t* text) = 0;
    // `chars` in: the buffer's size in characters; out: the characters of
    // the value, terminator included. A null buffer asks for the size.
    virtual LONG QueryStringValue(const char16_t* name, char16_t* buffer, ULONG* chars) = 0;
    virtual LONG SetBinaryValue(const char16_t* name, const void* bytes, ULONG count) = 0;
    // ERROR_INVALID_DATA when the value is not REG_BINARY.
    virtual LONG QueryBinaryValue(const char16_t* name, void* buffer, ULONG* bytes) = 0;
    virtual LONG SetDWORDValue(const char16_t* name, DWORD value) = 0;
    // ERROR_INVALID_DATA when the value is not REG_DWORD.
    virtual LONG QueryDWORDValue(const char16_t* name, DWORD& value) = 0;
    virtual LONG DeleteValue(const char16_t* name) = 0;
    virtual LONG EnumKey(DWORD index, char16_t* name, DWORD* nameLength, FILETIME* lastWriteTime) = 0;
    virtual LONG DeleteSubKey(const char16_t* name) = 0;

protected:
    // Not deleted through the interface.
    ~IRegAccessor() = default;
};

// The accessor over a registry key it holds and closes.
class SYSRegKey final : public IRegAccessor {
public:
    SYSRegKey() = default;
    ~SYSRegKey();
    SYSRegKey(const SYSRegKey&) = delete;
    SYSRegKey& operator=(const SYSRegKey&) = delete;

    int kind() override { return 0; }
    LONG Create(HKEY parent, const char16_t* subKey, const char16_t* className, DWORD options,
                REGSAM access) override;
    LONG Open(HKEY parent, const char16_t* subKey, REGSAM access) override;
    LONG Close() override;
    LONG SetStringValue(const char16_t* name, const char16_t* text) override;
    LONG QueryStringValue(const char16_t* name, char16_t* buffer, ULONG* chars) override;
    LONG SetBinaryValue(const char16_t* name, const void* bytes, ULONG count) override;
    LONG QueryBinaryValue(const char16_t* name, void* buffer, ULONG* bytes) override;
    LONG SetDWORDValue(const char16_t* name, DWORD value) override;
    LONG QueryDWORDValue(const char16_t* name, DWORD& value) override;
    LONG DeleteValue(const char16_t* name) override;
    LONG EnumKey(DWORD index, char16_t* name, DWORD* nameLength, FILETIME* lastWriteTime) override;
    LONG DeleteSubKey(const char16_t* name) override;

private:
    LONG replaceHeld(LONG result, HKEY key);

    HKEY key_ = nullptr;
};

}  // namespace compatibility
