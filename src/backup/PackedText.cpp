/*
 * Chooses a form each time text is assigned. A chunk file name keeps its GUID bytes, and hex
 * longer than 16 digits is packed two digits a byte. Shorter ASCII is kept one byte per character;
 * anything else goes to a heap CString whose pointer sits in bytes_. kind_ tells text() how to
 * rebuild the string and tells release whether a heap copy must be freed.
 */
#include "PackedText.h"

#include <algorithm>
#include <cstring>

#include "ChunkFileNames.h"
#include "shared/Guid.h"

namespace {

int hexValue(char16_t ch) {
    if (ch >= u'0' && ch <= u'9') return ch - u'0';
    if (ch >= u'A' && ch <= u'F') return ch - u'A' + 10;
    return -1;
}

}  // namespace

// Members start as empty Ascii, so the assignment's release frees nothing here.
PackedText::PackedText(const PackedText& other) {
    *this = other;
}

PackedText& PackedText::operator=(const PackedText& other) {
    if (this == &other) return *this;
    // Inline forms copy bytewise. Wide text gets its own heap copy, so no two objects delete the
    // same CString.
    if (other.kind_ != Kind::Wide) {
        release();
        bytes_ = other.bytes_;
        length_ = other.length_;
        kind_ = other.kind_;
        return *this;
    }
    return *this = other.text();
}

PackedText& PackedText::operator=(const CString& text) {
    release();
    assign(text);
    return *this;
}

void PackedText::Empty() {
    release();
    length_ = 0;
    kind_ = Kind::Ascii;
}

CString* PackedText::wide() const {
    CString* text = nullptr;
    // memcpy is used because bytes_ has no pointer alignment.
    std::memcpy(&text, bytes_.data(), sizeof text);
    return text;
}

void PackedText::release() {
    if (kind_ == Kind::Wide) delete wide();
    kind_ = Kind::Ascii;
    length_ = 0;
}

bool PackedText::packHex(std::u16string_view text) {
    if (text.size() > 2 * kRoom || !std::all_of(text.begin(), text.end(), [](char16_t ch) { return hexValue(ch) >= 0; }))
        return false;
    bytes_.fill(0);
    // The first digit of each pair goes in the high nibble: "A5F" gives bytes A5 F0 with length 3.
    // Lower-case digits fail the check above.
    for (size_t i = 0; i < text.size(); ++i) bytes_[i / 2] |= static_cast<uint8_t>(hexValue(text[i]) << (i % 2 ? 0 : 4));
    length_ = static_cast<uint8_t>(text.size());
    kind_ = Kind::Hex;
    return true;
}

void PackedText::assign(const CString& text) {
    const std::u16string_view view = text.view();
    // Chunk names are tested first; they need no length, since text() rebuilds the whole name from
    // the GUID.
    if (Index::isChunkFileName(text)) {
        const Guid::Bytes key = Guid::toBytes(Guid::fromString(text));
        std::copy(key.begin(), key.end(), bytes_.begin());
        kind_ = Kind::ChunkName;
        return;
    }
    // Hex is tried only above 16 characters; shorter hex already fits as ASCII bytes.
    if (view.size() > kRoom && packHex(view)) return;
    if (view.size() <= kRoom && std::all_of(view.begin(), view.end(), [](char16_t ch) { return ch < 0x80; })) {
        std::copy(view.begin(), view.end(), bytes_.begin());
        length_ = static_cast<uint8_t>(view.size());
        kind_ = Kind::Ascii;
        return;
    }
    auto* copy = new CString(text);
    std::memcpy(bytes_.data(), &copy, sizeof copy);
    kind_ = Kind::Wide;
}

CString PackedText::text() const {
    switch (kind_) {
        case Kind::ChunkName: {
            Guid::Bytes key;
            std::copy_n(bytes_.begin(), key.size(), key.begin());
            return Index::chunkFileName(key);
        }
        case Kind::Hex: {
            static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
            std::u16string text(length_, u'0');
            for (size_t i = 0; i < text.size(); ++i) text[i] = kDigits[(bytes_[i / 2] >> (i % 2 ? 0 : 4)) & 0xF];
            return CString(std::move(text));
        }
        case Kind::Wide:
            return *wide();
        case Kind::Ascii:
            break;
    }
    // Each stored byte widens back to one char16_t.
    return CString(std::u16string(bytes_.begin(), bytes_.begin() + length_));
}
