/*
 * Implements MAPI's chained memory and converts property values between the store model and
 * SPropValue. Each allocation is one calloc block whose 16-byte Header sits just before the
 * pointer handed out. A magic value tells a chain head from a block attached to it, and the head's
 * next pointer threads every attached block, so one freeBuffer releases them all. toSPropValue
 * copies a value's text and bytes onto a caller-given head so they go when that head is freed.
 * fromSPropValue and readTags check a caller's counts and pointers against fixed limits before
 * they copy anything.
 */
#include "platform/mail/mapi/MapiBuffers.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/mail/pst/MailCounters.h"
#include "platform/text/Utf.h"

namespace platform::mapi {
namespace {

// allocateMore and freeBuffer act only on a pointer whose header holds kHeadMagic; an attached
// block's pointer is refused.
constexpr uint64_t kHeadMagic = 0x4D41504948454144;  // "MAPIHEAD"
constexpr uint64_t kMoreMagic = 0x4D4150494D4F5245;  // "MAPIMORE"

// Every block starts with this header; a head links its chain.
struct alignas(16) Header {
    // kHeadMagic for a head, kMoreMagic for an attached block; freeBuffer zeroes a head's magic
    // before freeing.
    uint64_t magic;
    // A head points to the newest attached block and each block to the one attached before it; the
    // last block's next is null.
    Header* next;
};

// Valid only for pointers returned by block(): the header sits exactly sizeof(Header) bytes before
// them.
Header* headerOf(void* buffer) {
    return reinterpret_cast<Header*>(static_cast<char*>(buffer) - sizeof(Header));
}

// alignas(16) makes Header 16 bytes, so the data starts 16 bytes into the calloc block and keeps
// its alignment. calloc zeroes the data, and a size of 0 still yields a distinct pointer.
void* block(ULONG size, uint64_t magic) {
    auto* header = static_cast<Header*>(std::calloc(1, sizeof(Header) + size));
    if (!header) return nullptr;
    header->magic = magic;
    header->next = nullptr;
    return header + 1;
}

// Chains are extended from any thread.
std::mutex chainMutex;

// Allocates count elements on parent's chain and copies them in; returns null only when the
// allocation fails. For count 0 the memcpy is skipped, since data may then be null.
template <class T>
T* copyOut(const T* data, size_t count, void* parent) {
    void* out = nullptr;
    if (FAILED(allocateMore(static_cast<ULONG>(count * sizeof(T)), parent, &out))) return nullptr;
    if (count) std::memcpy(out, data, count * sizeof(T));
    return static_cast<T*>(out);
}

}  // namespace

// The new block is a head; the counter counts heads only, so attached blocks never change it.
SCODE allocateBuffer(ULONG size, void** buffer) {
    if (!buffer) return MAPI_E_INVALID_PARAMETER;
    *buffer = block(size, kHeadMagic);
    if (!*buffer) return MAPI_E_NOT_ENOUGH_MEMORY;
    ++pst::mailCounters().mapiBuffers;
    return S_OK;
}

// Example: with head H holding A, a new block B is linked as H, B, A. parent must itself be a
// head.
SCODE allocateMore(ULONG size, void* parent, void** buffer) {
    if (!buffer || !parent) return MAPI_E_INVALID_PARAMETER;
    Header* head = headerOf(parent);
    if (head->magic != kHeadMagic) return MAPI_E_INVALID_PARAMETER;
    *buffer = block(size, kMoreMagic);
    if (!*buffer) return MAPI_E_NOT_ENOUGH_MEMORY;
    // The lock covers only the relinking, after the allocation, so concurrent calls on one head
    // cannot lose a link.
    std::lock_guard lock(chainMutex);
    Header* more = headerOf(*buffer);
    more->next = head->next;
    head->next = more;
    return S_OK;
}

// A null buffer succeeds and changes nothing.
ULONG freeBuffer(void* buffer) {
    if (!buffer) return S_OK;
    Header* head = headerOf(buffer);
    if (head->magic != kHeadMagic) return static_cast<ULONG>(MAPI_E_INVALID_PARAMETER);
    head->magic = 0;
    // Reads each next link before freeing its block, so the walk never touches freed memory.
    for (Header* h = head; h;) {
        Header* next = h->next;
        std::free(h);
        h = next;
    }
    --pst::mailCounters().mapiBuffers;
    return S_OK;
}

// Each row's lpProps is a head of its own and is freed before the row set that holds the pointers.
void freeRows(LPSRowSet rows) {
    if (!rows) return;
    for (ULONG i = 0; i < rows->cRows; ++i) freeBuffer(rows->aRow[i].lpProps);
    freeBuffer(rows);
}

// Keeps the property id and replaces only the type part with PT_ERROR.
void errorValue(ULONG tag, SCODE error, SPropValue& out) {
    out.ulPropTag = CHANGE_PROP_TYPE(tag, PT_ERROR);
    out.Value.err = error;
}

// Scalars are stored inline; strings, bytes and lists are copied onto parent's chain. On failure
// some copies may already sit on the chain and are freed with it.
HRESULT toSPropValue(ULONG tag, const pst::PropValue& value, void* parent, SPropValue& out) {
    out.ulPropTag = tag;
    bool ok = true;
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, int16_t>) out.Value.i = v;
            else if constexpr (std::is_same_v<T, int32_t>) out.Value.l = v;
            else if constexpr (std::is_same_v<T, double>) out.Value.dbl = v;
            else if constexpr (std::is_same_v<T, bool>) out.Value.b = v ? 1 : 0;
            else if constexpr (std::is_same_v<T, int64_t>) out.Value.li.QuadPart = v;
            else if constexpr (std::is_same_v<T, FILETIME>) out.Value.ft = v;
            else if constexpr (std::is_same_v<T, std::string>) {
                // Copies the terminator as well: "ab" takes 3 bytes.
                out.Value.lpszA = copyOut(v.c_str(), v.size() + 1, parent);
                ok = out.Value.lpszA != nullptr;
            } else if constexpr (std::is_same_v<T, std::u16string>) {
                // As above in UTF-16: "ab" takes 3 characters, which is 6 bytes.
                out.Value.lpszW = copyOut(v.c_str(), v.size() + 1, parent);
                ok = out.Value.lpszW != nullptr;
            } else if constexpr (std::is_same_v<T, pst::Binary>) {
                out.Value.bin.cb = static_cast<ULONG>(v.size());
                out.Value.bin.lpb = copyOut(v.data(), v.size(), parent);
                ok = out.Value.bin.lpb != nullptr;
            } else if constexpr (std::is_same_v<T, std::vector<pst::Binary>>) {
                // Each element is copied first, then the array of SBinary entries that points to
                // the copies.
                std::vector<SBinary> items(v.size());
                // Stops at the first failed copy; the array is still copied, but ok stays false.
                for (size_t i = 0; i < v.size() && ok; ++i) {
                    items[i] = {static_cast<ULONG>(v[i].size()), copyOut(v[i].data(), v[i].size(), parent)};
                    ok = items[i].lpb != nullptr;
                }
                out.Value.MVbin = {static_cast<ULONG>(v.size()), copyOut(items.data(), items.size(), parent)};
                ok = ok && out.Value.MVbin.lpbin != nullptr;
            } else {
                // The remaining alternative, which its use shows to be a list of UTF-16 strings,
                // is copied string by string and then as an array of pointers.
                std::vector<char16_t*> items(v.size());
                for (size_t i = 0; i < v.size() && ok; ++i) {
                    items[i] = copyOut(v[i].c_str(), v[i].size() + 1, parent);
                    ok = items[i] != nullptr;
                }
                out.Value.MVszW = {static_cast<ULONG>(v.size()), copyOut(items.data(), items.size(), parent)};
                ok = ok && out.Value.MVszW.lppszW != nullptr;
            }
        },
        value);
    // Any failed copy makes the whole value fail with MAPI_E_NOT_ENOUGH_MEMORY.
    return ok ? S_OK : MAPI_E_NOT_ENOUGH_MEMORY;
}

namespace {

// Binaries larger than this are no property of ours: a caller's size is
// trusted no further.
constexpr ULONG kMaxBinary = 64u << 20;
// 64 << 20 is 67108864 bytes (64 MiB); 1 << 16 is 65536 entries.
constexpr ULONG kMaxValues = 1u << 16;

// An empty binary may have a null pointer; any other must point to its bytes.
bool binaryOk(const SBinary& bin) {
    return bin.cb <= kMaxBinary && (bin.cb == 0 || bin.lpb);
}

}  // namespace

// The tag's type part picks the union member read. Any type not listed here, PT_ERROR among them,
// is refused.
HRESULT fromSPropValue(const SPropValue& in, pst::PropValue& value) {
    const SPropValue::_PV& v = in.Value;
    switch (PROP_TYPE(in.ulPropTag)) {
    case PT_SHORT: value = v.i; return S_OK;
    case PT_LONG: value = int32_t{v.l}; return S_OK;
    case PT_DOUBLE:
    // PT_APPTIME is read through dbl, the union member at the same place as at.
    case PT_APPTIME: value = v.dbl; return S_OK;
    case PT_BOOLEAN: value = v.b != 0; return S_OK;
    case PT_I8: value = int64_t{v.li.QuadPart}; return S_OK;
    case PT_SYSTIME: value = v.ft; return S_OK;
    // Narrow text stays a std::string here; readChanges converts it to UTF-16 before it is stored.
    case PT_STRING8:
        if (!v.lpszA) return MAPI_E_INVALID_PARAMETER;
        value = std::string(v.lpszA);
        return S_OK;
    case PT_UNICODE:
        if (!v.lpszW) return MAPI_E_INVALID_PARAMETER;
        value = std::u16string(v.lpszW);
        return S_OK;
    case PT_BINARY:
        if (!binaryOk(v.bin)) return MAPI_E_INVALID_PARAMETER;
        value = pst::Binary(v.bin.lpb, v.bin.lpb + v.bin.cb);
        return S_OK;
    case PT_MV_BINARY: {
        // Example: a PT_MV_BINARY value with 70000 entries is refused before any of them is read.
        if (v.MVbin.cValues > kMaxValues || (v.MVbin.cValues && !v.MVbin.lpbin)) return MAPI_E_INVALID_PARAMETER;
        std::vector<pst::Binary> items;
        for (ULONG i = 0; i < v.MVbin.cValues; ++i) {
            const SBinary& bin = v.MVbin.lpbin[i];
            if (!binaryOk(bin)) return MAPI_E_INVALID_PARAMETER;
            items.emplace_back(bin.lpb, bin.lpb + bin.cb);
        }
        value = std::move(items);
        return S_OK;
    }
    case PT_MV_UNICODE: {
        if (v.MVszW.cValues > kMaxValues || (v.MVszW.cValues && !v.MVszW.lppszW)) return MAPI_E_INVALID_PARAMETER;
        std::vector<std::u16string> items;
        for (ULONG i = 0; i < v.MVszW.cValues; ++i) {
            if (!v.MVszW.lppszW[i]) return MAPI_E_INVALID_PARAMETER;
            items.emplace_back(v.MVszW.lppszW[i]);
        }
        value = std::move(items);
        return S_OK;
    }
    default: return MAPI_E_INVALID_PARAMETER;
    }
}

// out is cleared first, so it is empty whenever the call fails. A count of 0 or above 65536 is
// refused before the caller's array is read.
HRESULT readTags(const SPropTagArray* tags, std::vector<ULONG>& out) {
    out.clear();
    if (!tags || tags->cValues == 0 || tags->cValues > kMaxValues) return MAPI_E_INVALID_PARAMETER;
    out.assign(tags->aulPropTag, tags->aulPropTag + tags->cValues);
    return S_OK;
}

}  // namespace platform::mapi
