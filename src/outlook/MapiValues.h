#pragma once
// Owned MAPI values for the Extended MAPI copy: entry ids, service ids,
// property buffers that MAPI allocated, and entry lists. Failures are lines
// in the Outlook error list and empty values; only running out of memory
// throws.
#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "platform/mail/mapi/Mapi.h"
#include "platform/text/CString.h"

class MapiEntryID {
public:
    MapiEntryID() = default;
    MapiEntryID(ULONG size, const BYTE* bytes) { Construct(size, bytes); }

    // A size of 0 or null bytes leave the id empty.
    void Construct(ULONG size, const BYTE* bytes);
    bool IsEmpty() const { return bytes_.empty(); }
    ULONG Size() const { return static_cast<ULONG>(bytes_.size()); }
    // For the MAPI calls that take an entry id; null when empty.
    LPENTRYID Get() const;
    // Upper-case hex; empty when the id is.
    CString ToHex() const;

private:
    std::vector<BYTE> bytes_;
};

// A property value MAPI allocated, freed through the MAPI library.
class SPropValuePtr {
public:
    SPropValuePtr() = default;
    ~SPropValuePtr() { Free(); }
    SPropValuePtr(SPropValuePtr&& other) noexcept;
    SPropValuePtr& operator=(SPropValuePtr&& other) noexcept;
    SPropValuePtr(const SPropValuePtr&) = delete;
    SPropValuePtr& operator=(const SPropValuePtr&) = delete;

    void Free();
    // For a MAPI call that returns a value; what was held is freed first.
    LPSPropValue* Address();
    LPSPropValue Get() const { return value_; }
    LPSPropValue operator->() const { return value_; }
    explicit operator bool() const { return value_ != nullptr; }

private:
    LPSPropValue value_ = nullptr;
};

// A MAPIUID (a message service's id) that may be empty.
class MapiUID {
public:
    static constexpr ULONG kSize = 16;

    // From a binary property: anything but 16 bytes is refused with a line
    // and leaves the id as it was.
    void Construct(ULONG size, const BYTE* bytes);
    bool IsEmpty() const { return !valid_; }
    // 32 upper-case hex digits; empty when the id is.
    CString ToHex() const;
    void Clear();
    bool operator==(const MapiUID& other) const = default;
    // The 16 bytes, as the service administration calls take them.
    const BYTE* Bytes() const { return bytes_.data(); }
    MAPIUID ToMapiUid() const {
        MAPIUID uid{};
        std::copy(bytes_.begin(), bytes_.end(), uid.ab);
        return uid;
    }

private:
    bool valid_ = false;
    std::array<BYTE, kSize> bytes_{};
};

// An entry list (ENTRYLIST) that owns copies of its ids. The list's count
// and pointer always match the entries.
class MapiBinaryArray {
public:
    MapiBinaryArray() { ConstructSelf(); }
    MapiBinaryArray(const MapiBinaryArray& other);
    MapiBinaryArray& operator=(const MapiBinaryArray& other);
    MapiBinaryArray(MapiBinaryArray&& other) noexcept;
    MapiBinaryArray& operator=(MapiBinaryArray&& other) noexcept;

    // Empties the list.
    void ConstructSelf();
    // The new entry's index, or -1 (with a line) for no bytes.
    int Add(ULONG size, const BYTE* bytes);
    int Add(const SBinary* binary);
    int Count() const { return static_cast<int>(entries_.size()); }
    LPENTRYLIST Get() { return &list_; }

private:
    void link();

    SBinaryArray list_{0, nullptr};
    std::vector<SBinary> entries_;
    std::vector<std::unique_ptr<BYTE[]>> buffers_;
};
