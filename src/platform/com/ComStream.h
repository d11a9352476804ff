#pragma once
// The stream interface the mail facades hand out: reads and writes with a
// count of the bytes moved, and its size. Only what the program calls.
#include "platform/com/Com.h"

inline constexpr IID IID_IStream{0x0000000C, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

inline constexpr DWORD STGTY_STREAM = 2;
inline constexpr DWORD STATFLAG_DEFAULT = 0;
inline constexpr DWORD STATFLAG_NONAME = 1;

inline constexpr HRESULT STG_E_INVALIDFUNCTION = static_cast<HRESULT>(0x80030001);
inline constexpr HRESULT STG_E_INVALIDPOINTER = static_cast<HRESULT>(0x80030009);
inline constexpr HRESULT STG_E_FILEALREADYEXISTS = static_cast<HRESULT>(0x80030050);
inline constexpr HRESULT STG_E_ACCESSDENIED = static_cast<HRESULT>(0x80030005);
inline constexpr HRESULT STG_E_MEDIUMFULL = static_cast<HRESULT>(0x80030070);
inline constexpr HRESULT STG_E_LOCKVIOLATION = static_cast<HRESULT>(0x80030021);
inline constexpr HRESULT STG_E_READFAULT = static_cast<HRESULT>(0x8003001E);
inline constexpr HRESULT STG_E_DOCFILECORRUPT = static_cast<HRESULT>(0x80030109);

struct STATSTG {
    LPOLESTR pwcsName = nullptr;  // never filled: the streams have no names
    DWORD type = 0;
    ULARGE_INTEGER cbSize;
};

class IStream : public IUnknown {
public:
    // Up to `size` bytes from the current position; *done (when given) says
    // how many. S_OK also at the end, with fewer bytes.
    virtual HRESULT Read(void* buffer, ULONG size, ULONG* done) = 0;
    virtual HRESULT Write(const void* buffer, ULONG size, ULONG* done) = 0;
    virtual HRESULT Stat(STATSTG* stat, DWORD flags) = 0;
};

template <>
struct platform::com::InterfaceId<IStream> {
    static constexpr IID value = IID_IStream;
};
