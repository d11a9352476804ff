/*
 * Provides a small set of MAPI32 entry points on top of this program's session, buffer and table
 * code, and registers them under their exported names so callers find them by name. The buffer
 * functions forward straight to MapiBuffers. The Hr helpers check arguments and build on IMAPIProp
 * and IMAPITable calls. MAPIInitialize must succeed before MAPILogonEx will open a session.
 */
#include "Mapi32.h"

#include "MapiBuffers.h"
#include "MapiObjects.h"
#include "platform/Modules.h"
#include "platform/Utf.h"

namespace platform::mapi {
namespace {

constexpr ULONG kMapiInitVersion = 0;
constexpr ULONG MAPI_USE_DEFAULT = 0x00000040;

HRESULT MAPIInitialize(void* init) {
    // Called again and again by the backup: each call is fine.
    if (init) {
        const auto* options = static_cast<const MAPIINIT_0*>(init);
        // A null argument is allowed; when options are given, only version 0 is accepted.
        if (options->ulVersion != kMapiInitVersion) return MAPI_E_UNKNOWN_FLAGS;
    }
    setInitialized();
    return S_OK;
}

HRESULT MAPILogonEx(uintptr_t, void* profileName, void*, ULONG flags, IMAPISession** session) {
    if (!session) return MAPI_E_INVALID_PARAMETER;
    *session = nullptr;
    if (!initialized()) return MAPI_E_NOT_INITIALIZED;
    std::optional<pst::MailProfile> profile;
    // A given name is used unless MAPI_USE_DEFAULT is set, read as UTF-16 under MAPI_UNICODE and
    // as UTF-8 otherwise. Without a name the default profile is used; a missing or nonexistent
    // profile is MAPI_E_LOGON_FAILED.
    if (profileName && !(flags & MAPI_USE_DEFAULT)) {
        const std::u16string name = (flags & MAPI_UNICODE) ? std::u16string(static_cast<const char16_t*>(profileName))
                                                           : utf8ToUtf16(static_cast<const char*>(profileName));
        profile.emplace(name);
    } else {
        profile = pst::MailProfile::defaultProfile();
    }
    if (!profile || !profile->exists()) return MAPI_E_LOGON_FAILED;
    return newSession(*profile, session);
}

SCODE MAPIAllocateBuffer(ULONG size, void** buffer) {
    return allocateBuffer(size, buffer);
}

SCODE MAPIAllocateMore(ULONG size, void* parent, void** buffer) {
    return allocateMore(size, parent, buffer);
}

ULONG MAPIFreeBuffer(void* buffer) {
    return freeBuffer(buffer);
}

void FreeProws(LPSRowSet rows) {
    freeRows(rows);
}

HRESULT HrGetOneProp(IMAPIProp* prop, ULONG tag, LPSPropValue* value) {
    if (!prop || !value) return MAPI_E_INVALID_PARAMETER;
    *value = nullptr;
    SPropTagArray tags{1, {tag}};
    ULONG count = 0;
    LPSPropValue values = nullptr;
    const HRESULT hr = prop->GetProps(&tags, 0, &count, &values);
    if (FAILED(hr)) return hr;
    // A PT_ERROR entry becomes its own error code, and the buffer is freed on every failure. On
    // success the caller owns *value and frees it with MAPIFreeBuffer.
    if (count != 1 || PROP_TYPE(values[0].ulPropTag) == PT_ERROR) {
        const HRESULT error = count == 1 ? values[0].Value.err : MAPI_E_NOT_FOUND;
        freeBuffer(values);
        return error;
    }
    *value = values;
    return S_OK;
}

HRESULT HrSetOneProp(IMAPIProp* prop, LPSPropValue value) {
    if (!prop || !value) return MAPI_E_INVALID_PARAMETER;
    // No problem array is requested, so per-property failures are not reported back.
    return prop->SetProps(1, value, nullptr);
}

// A sink that hands every notification to the caller's function.
class CallbackSink final : public com::ComImpl<IMAPIAdviseSink> {
public:
    CallbackSink(LPNOTIFCALLBACK callback, void* context)
        : ComImpl(com::Threading::Free), callback_(callback), context_(context) {}
    ULONG OnNotify(ULONG count, NOTIFICATION* notifications) override {
        // The callback's result is handed back as the sink's ULONG.
        return static_cast<ULONG>(callback_(context_, count, notifications));
    }

private:
    const LPNOTIFCALLBACK callback_;
    void* const context_;
};

HRESULT HrAllocAdviseSink(LPNOTIFCALLBACK callback, void* context, IMAPIAdviseSink** sink) {
    if (!callback || !sink) return MAPI_E_INVALID_PARAMETER;
    *sink = new CallbackSink(callback, context);
    return S_OK;
}

HRESULT HrValidateIPMSubtree(IMsgStore* store, ULONG flags, ULONG* count, LPSPropValue* props, MAPIERROR** error) {
    if (!store) return MAPI_E_INVALID_PARAMETER;
    if (count) *count = 0;
    if (props) *props = nullptr;
    if (error) *error = nullptr;
    // The outputs are only cleared; no repaired properties or error details are ever returned.
    return validateIpmSubtree(store, flags);
}

HRESULT HrQueryAllRows(IMAPITable* table, LPSPropTagArray tags, SRestriction* restriction, SSortOrderSet* sort,
                       LONG maxRows, LPSRowSet* rows) {
    // Restrictions and sort orders are not supported and are rejected.
    if (!table || !rows || restriction || sort) return MAPI_E_INVALID_PARAMETER;
    *rows = nullptr;
    if (tags)
        if (const HRESULT hr = table->SetColumns(tags, 0); FAILED(hr)) return hr;
    if (const HRESULT hr = table->SeekRow(BOOKMARK_BEGINNING, 0, nullptr); FAILED(hr)) return hr;
    ULONG total = 0;
    if (const HRESULT hr = table->GetRowCount(0, &total); FAILED(hr)) return hr;
    // The table is rewound and counted first. A count above a positive maxRows fails with
    // MAPI_E_NOT_ENOUGH_MEMORY, and a zero or negative maxRows sets no limit.
    if (maxRows > 0 && total > static_cast<ULONG>(maxRows)) return MAPI_E_NOT_ENOUGH_MEMORY;
    // The row count asked for is never zero: an empty table requests 1.
    return table->QueryRows(static_cast<LONG>(std::max<ULONG>(total, 1)), 0, rows);
}

template <class F>
FARPROC symbol(F* function) {
    return reinterpret_cast<FARPROC>(function);
}

}  // namespace

void registerMapi32(const CString& name) {
    // A name with @n carries stdcall decoration, n being the bytes of arguments (FreeProws takes
    // one pointer, hence @4); the others are registered undecorated.
    modules::registerModule(name, {
                                      {"MAPIInitialize", symbol(&MAPIInitialize)},
                                      {"MAPILogonEx", symbol(&MAPILogonEx)},
                                      {"MAPIAllocateBuffer", symbol(&MAPIAllocateBuffer)},
                                      {"MAPIAllocateMore", symbol(&MAPIAllocateMore)},
                                      {"MAPIFreeBuffer", symbol(&MAPIFreeBuffer)},
                                      {"FreeProws@4", symbol(&FreeProws)},
                                      {"HrGetOneProp@12", symbol(&HrGetOneProp)},
                                      {"HrSetOneProp@8", symbol(&HrSetOneProp)},
                                      {"HrAllocAdviseSink@12", symbol(&HrAllocAdviseSink)},
                                      {"HrValidateIPMSubtree@20", symbol(&HrValidateIPMSubtree)},
                                      {"HrQueryAllRows@24", symbol(&HrQueryAllRows)},
                                  });
}

}  // namespace platform::mapi
