#pragma once
// A MAPI table walked one row at a time. MAPI answers MAPI_E_BUSY while a
// table is still being filled, so reads and column changes are retried for
// a while, sleeping on the platform clock.
#include <initializer_list>

#include "platform/mail/mapi/Mapi.h"

class MapiTable {
public:
    MapiTable() = default;
    // Takes over one reference to the table.
    explicit MapiTable(IMAPITable* table) { table_.Attach(table); }
    // A copy shares the table, not the current row.
    MapiTable(const MapiTable& other) : table_(other.table_) {}
    MapiTable& operator=(const MapiTable& other);
    MapiTable(MapiTable&& other) noexcept;
    MapiTable& operator=(MapiTable&& other) noexcept;
    ~MapiTable() { Release(); }

    void FreeRows();
    // True when the next row came back (exactly one).
    bool QueryNextRow();
    bool SeekFirstRow();
    // The current row's value with exactly this tag, or null.
    const SPropValue* FindProp(ULONG tag) const;
    void Release();

    bool IsEmpty() const { return !table_; }
    IMAPITable* Get() const { return table_; }

private:
    CComPtr<IMAPITable> table_;
    LPSRowSet rows_ = nullptr;
};

// SetColumns, tried again while the table is busy. S_OK also after the
// last busy answer: the caller goes on with the table's current columns.
HRESULT SetColumnsWithRetry(IMAPITable* table, std::initializer_list<ULONG> tags);
