/*
 * Wraps an IMAPITable held through a COM smart pointer, together with the row set from the last
 * single-row query. That row set is freed through the MAPI library before each new query, on
 * release and on destruction. Callers position the table with SeekFirstRow or by repeated
 * QueryNextRow calls, then read columns of the current row with FindProp; the columns present are
 * the ones set earlier, for example by SetColumnsWithRetry. A copy shares the table reference but
 * starts with no row, while a move carries both the table and the row set over and leaves the
 * source empty.
 */
#include "MapiTable.h"

#include <utility>
#include <vector>

#include "Mapi32Lib.h"
#include "platform/time/Clock.h"

namespace {

// After a first busy answer there is one immediate retry, then up to 30 more, each after a 100 ms
// sleep, so a busy read waits about three seconds in all.
constexpr int kBusyRetries = 30;
constexpr DWORD kBusyRetryMs = 100;
constexpr DWORD kCompletionTimeoutMs = 2000;
// Six SetColumns tries; each busy answer, including the last, is followed by a 500 ms sleep, so
// giving up takes about three seconds.
constexpr int kSetColumnsTries = 6;
constexpr DWORD kSetColumnsRetryMs = 500;

}  // namespace

// The rows belong to this object's old position and the copy does not take the other's rows, so
// they are freed first; assigning the CComPtr shares the table reference.
MapiTable& MapiTable::operator=(const MapiTable& other) {
    if (this != &other) {
        FreeRows();
        table_ = other.table_;
    }
    return *this;
}

// Copying the CComPtr adds a reference and Release on the source drops one again, so the count is
// unchanged and only this object holds the table.
MapiTable::MapiTable(MapiTable&& other) noexcept : table_(other.table_), rows_(std::exchange(other.rows_, nullptr)) {
    other.table_.Release();
}

MapiTable& MapiTable::operator=(MapiTable&& other) noexcept {
    if (this != &other) {
        // This object's rows and table are released before it takes the other's, so neither of
        // them leaks.
        Release();
        table_ = other.table_;
        other.table_.Release();
        rows_ = std::exchange(other.rows_, nullptr);
    }
    return *this;
}

void MapiTable::FreeRows() {
    if (rows_) IMapi32Lib().FreeProws(std::exchange(rows_, nullptr));
}

bool MapiTable::QueryNextRow() {
    // Every query frees the previous row set first, so a pointer returned by FindProp is invalid
    // after the next call.
    FreeRows();
    if (!table_) return false;
    HRESULT hr = table_->QueryRows(1, 0, &rows_);
    if (SUCCEEDED(hr)) {
        // Waits up to 2 seconds for any pending table operation; its result is ignored, and the
        // row count alone decides the answer.
        table_->WaitForCompletion(0, kCompletionTimeoutMs, nullptr);
        return rows_ && rows_->cRows == 1;
    }
    // Only MAPI_E_BUSY is retried; any other failure ends the read at once.
    if (hr != MAPI_E_BUSY) return false;
    hr = table_->QueryRows(1, 0, &rows_);
    for (int retry = 0; hr == MAPI_E_BUSY && retry < kBusyRetries; ++retry) {
        platform::clock().sleep(kBusyRetryMs);
        hr = table_->QueryRows(1, 0, &rows_);
    }
    return SUCCEEDED(hr) && rows_ && rows_->cRows == 1;
}

bool MapiTable::SeekFirstRow() {
    // Rewinds to the beginning so the following query returns the first row rather than the row
    // after the current position.
    if (!table_ || FAILED(table_->SeekRow(BOOKMARK_BEGINNING, 0, nullptr))) return false;
    return QueryNextRow();
}

const SPropValue* MapiTable::FindProp(ULONG tag) const {
    // No current row, as before any query or after the table ran out, gives null.
    if (!rows_ || rows_->cRows == 0 || !rows_->aRow[0].lpProps) return nullptr;
    const SRow& row = rows_->aRow[0];
    // Linear search of the row's values; the first exact tag match wins, so the same property with
    // another type in its tag does not match.
    for (ULONG i = 0; i < row.cValues; ++i)
        if (row.lpProps[i].ulPropTag == tag) return &row.lpProps[i];
    return nullptr;
}

void MapiTable::Release() {
    FreeRows();
    table_.Release();
}

HRESULT SetColumnsWithRetry(IMAPITable* table, std::initializer_list<ULONG> tags) {
    if (!table) return MAPI_E_INVALID_PARAMETER;
    // An SPropTagArray of the tags: the count, then the tags.
    std::vector<ULONG> array{static_cast<ULONG>(tags.size())};
    // The result has the SPropTagArray layout: for tags {A, B} the array is {2, A, B}.
    array.insert(array.end(), tags.begin(), tags.end());
    for (int attempt = 0; attempt < kSetColumnsTries; ++attempt) {
        const HRESULT hr = table->SetColumns(reinterpret_cast<LPSPropTagArray>(array.data()), 0);
        if (SUCCEEDED(hr)) return S_OK;
        if (hr != MAPI_E_BUSY) return hr;
        platform::clock().sleep(kSetColumnsRetryMs);
    }
    return S_OK;
}
