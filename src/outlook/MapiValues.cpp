/*
 * Implements owning holders for MAPI values. Entry ids and service uids are copied into member
 * storage, property values that MAPI allocated are freed with MAPIFreeBuffer, and the entry list
 * keeps its own copy of each id's bytes. Bad input adds a line to the Outlook error list and
 * leaves the object empty or unchanged. In MapiEntryID::Construct and MapiBinaryArray::Add an
 * allocation failure is caught and logged. The entry list's SBinaryArray points into the entries
 * vector, so it is re-linked after every change to that vector.
 */
#include "MapiValues.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "Mapi32Lib.h"
#include "OutlookErrors.h"
#include "shared/HexText.h"

void MapiEntryID::Construct(ULONG size, const BYTE* bytes) {
    // Clearing first means a rejected or failed construction leaves the id empty instead of
    // keeping the old bytes.
    bytes_.clear();
    if (size == 0 || !bytes) return;
    try {
        bytes_.assign(bytes, bytes + size);
    } catch (const std::bad_alloc&) {
        addOutlookError(u"[ MapiEntryID::Construct ] can't allocate memory for constructed entry id, size = %d", size);
    }
}

LPENTRYID MapiEntryID::Get() const {
    // The const_cast only fits the non-const entry-id parameter of MAPI calls; the bytes stay
    // owned here, and the pointer is invalid after the next Construct.
    return bytes_.empty() ? nullptr : reinterpret_cast<LPENTRYID>(const_cast<BYTE*>(bytes_.data()));
}

CString MapiEntryID::ToHex() const {
    return bytes_.empty() ? CString() : bytesToHex(bytes_.data(), bytes_.size());
}

// The source is left null, so only one holder ever frees the buffer.
SPropValuePtr::SPropValuePtr(SPropValuePtr&& other) noexcept : value_(std::exchange(other.value_, nullptr)) {}

SPropValuePtr& SPropValuePtr::operator=(SPropValuePtr&& other) noexcept {
    if (this != &other) {
        // The value held now is freed before the other's is adopted, so assignment cannot leak it.
        Free();
        value_ = std::exchange(other.value_, nullptr);
    }
    return *this;
}

void SPropValuePtr::Free() {
    if (!value_) return;
    // The member is nulled before the call, so a failed free is logged but the buffer is not freed
    // a second time.
    const HRESULT hr = IMapi32Lib().MAPIFreeBuffer(std::exchange(value_, nullptr));
    if (FAILED(hr)) addOutlookError(u"[ SPropValuePtr::Free ] MAPIFreeBuffer returns error = 0x%x", hr);
}

LPSPropValue* SPropValuePtr::Address() {
    // Freeing first keeps a MAPI out-parameter from overwriting the only pointer to a buffer still
    // held.
    Free();
    return &value_;
}

void MapiUID::Construct(ULONG size, const BYTE* bytes) {
    if (!bytes || size != kSize) {
        addOutlookError(u"[ MapiUID::Construct ] can't read data. Bad pointer");
        return;
    }
    std::copy(bytes, bytes + kSize, bytes_.begin());
    // The id becomes valid only after all 16 bytes have been copied.
    valid_ = true;
}

CString MapiUID::ToHex() const {
    return valid_ ? bytesToHex(bytes_.data(), bytes_.size()) : CString();
}

void MapiUID::Clear() {
    valid_ = false;
    // Zeroing the bytes makes two cleared ids compare equal, since the defaulted == compares the
    // bytes as well as the flag.
    bytes_.fill(0);
}

MapiBinaryArray::MapiBinaryArray(const MapiBinaryArray& other) {
    // Starts from an empty, linked list and copies each entry's bytes through Add, so the copy
    // owns buffers separate from the source's.
    ConstructSelf();
    for (const SBinary& entry : other.entries_) Add(entry.cb, entry.lpb);
}

MapiBinaryArray& MapiBinaryArray::operator=(const MapiBinaryArray& other) {
    if (this != &other) {
        // The copy is built completely before this object's entries are replaced by the move.
        MapiBinaryArray copy(other);
        *this = std::move(copy);
    }
    return *this;
}

MapiBinaryArray::MapiBinaryArray(MapiBinaryArray&& other) noexcept
    : entries_(std::move(other.entries_)), buffers_(std::move(other.buffers_)) {
    // list_ is not moved and still holds {0, nullptr}, so it must be pointed at the entries this
    // object now holds.
    link();
    // After the move the source's list_ still points at data it no longer has, so it is reset to
    // an empty, linked list.
    other.ConstructSelf();
}

MapiBinaryArray& MapiBinaryArray::operator=(MapiBinaryArray&& other) noexcept {
    if (this != &other) {
        entries_ = std::move(other.entries_);
        buffers_ = std::move(other.buffers_);
        link();
        other.ConstructSelf();
    }
    return *this;
}

void MapiBinaryArray::ConstructSelf() {
    entries_.clear();
    buffers_.clear();
    link();
}

void MapiBinaryArray::link() {
    // list_ is what MAPI reads; push_back may reallocate entries_, so the count and pointer are
    // refreshed after each change.
    list_.cValues = static_cast<ULONG>(entries_.size());
    // An empty list hands MAPI a null pointer rather than a pointer to no storage.
    list_.lpbin = entries_.empty() ? nullptr : entries_.data();
}

int MapiBinaryArray::Add(ULONG size, const BYTE* bytes) {
    if (size == 0 || !bytes) {
        addOutlookError(u"[ MapiBinaryArray::Add ] invalid parameters, size = %d, pointer = 0x%x", size,
                        reinterpret_cast<uintptr_t>(bytes));
        return -1;
    }
    try {
        auto copy = std::make_unique<BYTE[]>(size);
        std::memcpy(copy.get(), bytes, size);
        // The entry takes the buffer's address before the unique_ptr moves into buffers_; moving a
        // unique_ptr does not move the bytes, so that address stays valid.
        entries_.push_back({size, copy.get()});
        buffers_.push_back(std::move(copy));
    } catch (const std::bad_alloc&) {
        // If the push into buffers_ threw, the entry already added has no owner, so it is removed
        // and copy frees the bytes.
        if (entries_.size() > buffers_.size()) entries_.pop_back();
        link();
        addOutlookError(u"[ MapiBinaryArray::Add ] can't allocate memory for SBinary data, size = %d", size);
        return -1;
    }
    link();
    // The index of the new entry: after the first Add, Count is 1 and 0 is returned.
    return Count() - 1;
}

int MapiBinaryArray::Add(const SBinary* binary) {
    // The struct pointer itself is checked here; the byte checks repeat in the other overload.
    if (!binary || binary->cb == 0 || !binary->lpb) {
        addOutlookError(u"[ MapiBinaryArray::Add ] wrong SBinary object, nothing to do");
        return -1;
    }
    return Add(binary->cb, binary->lpb);
}
