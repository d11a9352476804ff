#pragma once
// A short text of a stored chunk (its file name, digests, cipher and medium
// label) in 18 bytes, byte-aligned, without a heap block of its own: a run
// keeps a chunk for every file it stores, and as CStrings these texts took
// ten times the room. A chunk file name ("<GUID>.c") keeps its 16 GUID
// bytes, upper-case hexadecimal up to 32 digits two a byte, other ASCII up
// to 16 characters as bytes; any other text is kept as a CString on the
// heap. The text given back is always the one put in.
#include <array>
#include <cstdint>
#include <ostream>

#include "platform/text/CString.h"

class PackedText {
public:
    PackedText() = default;
    PackedText(const CString& text) { assign(text); }
    PackedText(const char16_t* text) { assign(CString(text)); }
    PackedText(const PackedText& other);
    PackedText& operator=(const PackedText& other);
    PackedText& operator=(const CString& text);
    PackedText& operator=(const char16_t* text) { return *this = CString(text); }
    ~PackedText() { release(); }

    CString text() const;
    operator CString() const { return text(); }
    bool IsEmpty() const { return kind_ == Kind::Ascii && length_ == 0; }
    void Empty();

    friend bool operator==(const PackedText& a, const PackedText& b) { return a.text() == b.text(); }
    friend bool operator==(const PackedText& a, const CString& b) { return a.text() == b; }
    friend bool operator==(const PackedText& a, const char16_t* b) { return a.text() == b; }
    friend std::ostream& operator<<(std::ostream& out, const PackedText& text) { return out << text.text(); }

private:
    enum class Kind : uint8_t { Ascii, Hex, ChunkName, Wide };
    static constexpr size_t kRoom = 16;

    void assign(const CString& text);
    bool packHex(std::u16string_view text);
    void release();
    CString* wide() const;

    std::array<uint8_t, kRoom> bytes_{};
    uint8_t length_ = 0;
    Kind kind_ = Kind::Ascii;
};
