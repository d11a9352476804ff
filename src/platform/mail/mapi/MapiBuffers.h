#pragma once
// MAPI's memory: a buffer from allocateBuffer heads a chain that
// allocateMore extends; freeBuffer frees the head with its whole chain. Live
// heads are counted in mailCounters().mapiBuffers.
#include <vector>

#include "platform/mail/mapi/Mapi.h"
#include "platform/mail/pst/PropValue.h"

namespace platform::mapi {

SCODE allocateBuffer(ULONG size, void** buffer);
SCODE allocateMore(ULONG size, void* parent, void** buffer);
// E_INVALIDARG for a pointer that heads no chain.
ULONG freeBuffer(void* buffer);
void freeRows(LPSRowSet rows);

// Writes `value` into `out`, its text and bytes allocated on `parent`.
HRESULT toSPropValue(ULONG tag, const pst::PropValue& value, void* parent, SPropValue& out);
// A PT_ERROR value for a tag the object lacks.
void errorValue(ULONG tag, SCODE error, SPropValue& out);
// The store model's value of a caller's property; MAPI_E_INVALID_PARAMETER
// for an unknown type or a size that cannot be.
HRESULT fromSPropValue(const SPropValue& in, pst::PropValue& value);

// The tags of a caller's array, its count checked against `limit` entries.
HRESULT readTags(const SPropTagArray* tags, std::vector<ULONG>& out);

}  // namespace platform::mapi
