/*
 * Serves MAPI tables whose rows are property sources, either a fixed list or a TableFeed whose
 * rows are reread on every call. QueryRows builds each row through buildValues, which asks each
 * column's source through lookUp and turns an absent value into a PT_ERROR entry instead of
 * failing the row. A TableFeed loads its rows when created and registers a profile observer that
 * reloads them, compares them by key and sends each difference to every advised connection through
 * NotificationThread. A shared Pending counter tracks the deliveries still queued, so
 * WaitForCompletion can block until they are handed out. Table's mutex guards columns and cursor;
 * the feed's mutex guards its rows and connections.
 */
#include "platform/mail/mapi/MapiTable.h"

#include <algorithm>

#include "platform/errors/Faults.h"
#include "platform/mail/mapi/MapiBuffers.h"
#include "platform/mail/mapi/NotificationThread.h"
#include "platform/mail/pst/MailProfile.h"
#include "platform/process/Event.h"
#include "platform/text/Utf.h"
#include "platform/time/Clock.h"

namespace platform::mapi {
namespace {

using com::ComImpl;
using com::Threading;
using pst::PropValue;

// PT_STRING8 texts are served as UTF-8 by the store; an extra source may
// only know the wide form.
HRESULT lookUp(const PropertySource& source, ULONG tag, PropValue& value) {
    if (PROP_TYPE(tag) != PT_STRING8) return source(tag, value);
    const HRESULT hr = source(tag, value);
    // Success and every failure other than not-found pass straight through; only a missing narrow
    // form falls back to the wide tag.
    if (hr != MAPI_E_NOT_FOUND) return hr;
    PropValue wide;
    // Any failure of the wide lookup is reported as not-found, so buildValues marks the column as
    // PT_ERROR.
    if (FAILED(source(CHANGE_PROP_TYPE(tag, PT_UNICODE), wide))) return MAPI_E_NOT_FOUND;
    value = utf16ToUtf8(std::get<std::u16string>(wide));
    return S_OK;
}

// position_ is the shared cursor of SeekRow and QueryRows; SetColumns replaces columns_ as a
// whole.
class Table final : public ComImpl<IMAPITable> {
public:
    Table(std::vector<PropertySource> rows, std::shared_ptr<TableFeed> feed, std::vector<ULONG> columns)
        : ComImpl(Threading::Free), rows_(std::move(rows)), feed_(std::move(feed)), columns_(std::move(columns)) {}

    HRESULT Advise(ULONG eventMask, IMAPIAdviseSink* sink, ULONG* connection) override {
        // A table without a feed never changes, so there is nothing to advise on.
        if (!feed_) return MAPI_E_NO_SUPPORT;
        return feed_->advise(eventMask, sink, connection);
    }
    HRESULT Unadvise(ULONG connection) override {
        if (!feed_) return MAPI_E_NO_SUPPORT;
        return feed_->unadvise(connection);
    }
    HRESULT SetColumns(LPSPropTagArray tags, ULONG) override {
        if (const HRESULT hr = faults::check("MAPI.SetColumns"); FAILED(hr)) return hr;
        std::vector<ULONG> columns;
        // The tags are parsed before the lock is taken and before anything is assigned, so a bad
        // array leaves the previous columns in place.
        if (const HRESULT hr = readTags(tags, columns); FAILED(hr)) return hr;
        std::lock_guard lock(mutex_);
        columns_ = std::move(columns);
        return S_OK;
    }
    HRESULT GetRowCount(ULONG, ULONG* count) override {
        // The count comes from rows(), so for a feed it reflects the latest reload.
        if (!count) return MAPI_E_INVALID_PARAMETER;
        *count = static_cast<ULONG>(rows().size());
        return S_OK;
    }
    HRESULT SeekRow(BOOKMARK origin, LONG rowCount, LONG* sought) override {
        const size_t size = rows().size();
        std::lock_guard lock(mutex_);
        int64_t base = 0;
        // The cursor is clamped to the current size because a feed may have shrunk since the
        // cursor was set.
        if (origin == BOOKMARK_CURRENT) base = static_cast<int64_t>(std::min(position_, size));
        else if (origin == BOOKMARK_END) base = static_cast<int64_t>(size);
        else if (origin != BOOKMARK_BEGINNING) return MAPI_E_INVALID_PARAMETER;
        // The target is clamped to [0, size]: with 5 rows and position 3,
        // SeekRow(BOOKMARK_CURRENT, 4) lands on 5 and reports 2 rows sought;
        // SeekRow(BOOKMARK_BEGINNING, -1) lands on 0 and reports 0.
        const int64_t target = std::clamp<int64_t>(base + rowCount, 0, static_cast<int64_t>(size));
        if (sought) *sought = static_cast<LONG>(target - base);
        position_ = static_cast<size_t>(target);
        return S_OK;
    }
    HRESULT QueryRows(LONG rowCount, ULONG, LPSRowSet* rows) override;
    HRESULT WaitForCompletion(ULONG, ULONG timeout, ULONG* tableStatus) override {
        // The status is always complete; with a feed the call still waits for queued
        // notifications.
        if (tableStatus) *tableStatus = TBLSTAT_COMPLETE;
        return feed_ ? feed_->waitForCompletion(timeout) : S_OK;
    }

private:
    // A feed's rows may have changed since the last call.
    std::vector<PropertySource> rows() { return feed_ ? feed_->rows() : rows_; }

    // Fixed at construction; empty and ignored when a feed is given.
    const std::vector<PropertySource> rows_;
    const std::shared_ptr<TableFeed> feed_;
    std::mutex mutex_;
    std::vector<ULONG> columns_;
    // Index of the next row QueryRows returns.
    size_t position_ = 0;
};

HRESULT Table::QueryRows(LONG rowCount, ULONG, LPSRowSet* rows) {
    // A zero or negative count is rejected, so rows can only be read forwards.
    if (!rows || rowCount <= 0) return MAPI_E_INVALID_PARAMETER;
    *rows = nullptr;
    if (const HRESULT hr = faults::check("MAPI.QueryRows"); FAILED(hr)) return hr;
    const std::vector<PropertySource> all = this->rows();
    std::lock_guard lock(mutex_);
    // Clamped so that a feed that shrank yields zero rows instead of reading past the end.
    const size_t start = std::min(position_, all.size());
    // With 10 rows, position 8 and rowCount 5, start is 8 and n is 2.
    const size_t n = std::min(static_cast<size_t>(rowCount), all.size() - start);
    void* buffer = nullptr;
    // Room for at least one row, so an empty result is still a valid buffer with cRows 0.
    if (FAILED(allocateBuffer(static_cast<ULONG>(sizeof(SRowSet) + sizeof(SRow) * std::max<size_t>(n, 1)), &buffer)))
        return MAPI_E_NOT_ENOUGH_MEMORY;
    auto* set = static_cast<LPSRowSet>(buffer);
    set->cRows = 0;
    for (size_t i = 0; i < n; ++i) {
        // Both fault points are asked per row, so a rule can strip a column from chosen rows only.
        const bool noEntryId = FAILED(faults::check("MAPI.Row.NoEntryId"));
        const bool noTime = FAILED(faults::check("MAPI.Row.NoLastModificationTime"));
        bool missing = false;
        SRow& row = set->aRow[i];
        row.ulAdrEntryPad = 0;
        const HRESULT hr = buildValues(all[start + i], columns_, row.lpProps, missing, [&](ULONG tag) {
            return (noEntryId && tag == PR_ENTRYID) || (noTime && tag == PR_LAST_MODIFICATION_TIME);
        });
        // freeRows releases the set together with the rows already filled, which cRows counts.
        if (FAILED(hr)) {
            freeRows(set);
            return hr;
        }
        row.cValues = static_cast<ULONG>(columns_.size());
        // cRows grows after each built row, so a failure on a later row frees exactly the rows
        // already built.
        set->cRows = static_cast<ULONG>(i + 1);
    }
    // The cursor moves only when every row was built.
    position_ = start + n;
    *rows = set;
    return S_OK;
}

// A row's properties in the order its sinks read them.
std::vector<ULONG> notifiedTags(const pst::PropertyBag& row, bool withServiceUid) {
    std::vector<ULONG> tags;
    // PR_ENTRYID goes first and PR_SERVICE_UID second; when withServiceUid is false PR_SERVICE_UID
    // is left out entirely, since the loop below skips it too.
    if (row.count(PR_ENTRYID)) tags.push_back(PR_ENTRYID);
    if (withServiceUid && row.count(PR_SERVICE_UID)) tags.push_back(PR_SERVICE_UID);
    for (const auto& [tag, value] : row)
        if (tag != PR_ENTRYID && tag != PR_SERVICE_UID) tags.push_back(tag);
    return tags;
}

// One table notification in one MAPI buffer, freed when the last holder lets go.
std::shared_ptr<NOTIFICATION> tableNotification(ULONG event, const pst::PropertyBag& row, bool withServiceUid) {
    void* buffer = nullptr;
    if (FAILED(allocateBuffer(sizeof(NOTIFICATION), &buffer))) return nullptr;
    // The NOTIFICATION lives in a MAPI buffer, so the deleter frees that buffer, and with it the
    // later allocateMore pieces, instead of calling delete.
    std::shared_ptr<NOTIFICATION> notification(new (buffer) NOTIFICATION, [](NOTIFICATION* n) { freeBuffer(n); });
    notification->ulEventType = fnevTableModified;
    TABLE_NOTIFICATION& tab = notification->info.tab;
    tab.ulTableEvent = event;
    tab.hResult = S_OK;
    // Prior and index stay PR_NULL unless the row has an entry id.
    tab.propPrior.ulPropTag = PR_NULL;
    tab.propIndex.ulPropTag = PR_NULL;
    if (const auto id = row.find(PR_ENTRYID); id != row.end())
        if (FAILED(toSPropValue(PR_INSTANCE_KEY, id->second, buffer, tab.propIndex))) return nullptr;
    const std::vector<ULONG> tags = notifiedTags(row, withServiceUid);
    void* props = nullptr;
    // At least one value is allocated even for a row without properties.
    if (FAILED(allocateMore(static_cast<ULONG>(sizeof(SPropValue) * std::max<size_t>(tags.size(), 1)), buffer, &props)))
        return nullptr;
    tab.row.lpProps = static_cast<LPSPropValue>(props);
    for (size_t i = 0; i < tags.size(); ++i)
        if (FAILED(toSPropValue(tags[i], row.at(tags[i]), buffer, tab.row.lpProps[i]))) return nullptr;
    tab.row.cValues = static_cast<ULONG>(tags.size());
    return notification;
}

}  // namespace

PropertySource bagSource(pst::PropertyBag bag) {
    // The bag is captured by value, so a source keeps serving its snapshot after the feed reloads.
    return [bag = std::move(bag)](ULONG tag, PropValue& value) {
        const auto found = bag.find(tag);
        if (found == bag.end()) return MAPI_E_NOT_FOUND;
        value = found->second;
        return S_OK;
    };
}

HRESULT buildValues(const PropertySource& source, const std::vector<ULONG>& tags, LPSPropValue& out, bool& missing,
                    const std::function<bool(ULONG)>& dropped) {
    void* buffer = nullptr;
    // At least one slot, so an empty column list still yields a valid buffer.
    if (FAILED(allocateBuffer(static_cast<ULONG>(sizeof(SPropValue) * std::max<size_t>(tags.size(), 1)), &buffer)))
        return MAPI_E_NOT_ENOUGH_MEMORY;
    auto* values = static_cast<LPSPropValue>(buffer);
    missing = false;
    for (size_t i = 0; i < tags.size(); ++i) {
        PropValue value;
        // A dropped tag counts as not found without asking the source.
        HRESULT hr = dropped && dropped(tags[i]) ? MAPI_E_NOT_FOUND : lookUp(source, tags[i], value);
        if (SUCCEEDED(hr)) hr = toSPropValue(tags[i], value, buffer, values[i]);
        // Only an allocation failure fails the call, freeing the buffer; any other failure becomes
        // a PT_ERROR entry through errorValue.
        if (hr == MAPI_E_NOT_ENOUGH_MEMORY) {
            freeBuffer(buffer);
            return hr;
        }
        if (FAILED(hr)) {
            errorValue(tags[i], hr, values[i]);
            missing = true;
        }
    }
    // The caller owns the returned buffer.
    out = values;
    return S_OK;
}

// ---------------------------------------------------------------- feeds

// What is on its way to the sinks; signalled when nothing is.
struct TableFeed::Pending {
    // A manual-reset event created signalled, since nothing is pending yet.
    Pending() : idle(CreateEventW(nullptr, TRUE, TRUE, nullptr)) {}
    ~Pending() { CloseHandle(idle); }
    Pending(const Pending&) = delete;
    Pending& operator=(const Pending&) = delete;

    void add() {
        std::lock_guard lock(mutex);
        // Two sends take count 0 to 1, resetting the event, then to 2; two done() calls take it
        // back to 0 and set the event again.
        if (count++ == 0) ResetEvent(idle);
    }
    void done() {
        std::lock_guard lock(mutex);
        if (--count == 0) SetEvent(idle);
    }

    std::mutex mutex;
    long count = 0;
    const HANDLE idle;
};

TableFeed::TableFeed(Loader loader) : loader_(std::move(loader)), pending_(std::make_shared<Pending>()) {}

std::shared_ptr<TableFeed> TableFeed::create(Loader loader) {
    // The constructor is private, so make_shared cannot reach it.
    std::shared_ptr<TableFeed> feed(new TableFeed(std::move(loader)));
    // Rows are loaded before the observer is registered, so the first reload already has a
    // baseline to compare against.
    feed->rows_ = feed->loader_();
    // The observer holds only a weak pointer, so it does not keep the feed alive, and a reload
    // after destruction is skipped.
    feed->observer_ = pst::MailProfile::addObserver([weak = std::weak_ptr<TableFeed>(feed)] {
        if (const auto alive = weak.lock()) alive->reload();
    });
    return feed;
}

TableFeed::~TableFeed() {
    pst::MailProfile::removeObserver(observer_);
    // Connections still advised are disconnected here, so their sinks get no more calls from this
    // feed.
    for (const ULONG connection : connections_) NotificationThread::instance().disconnect(connection);
}

std::vector<PropertySource> TableFeed::rows() {
    std::lock_guard lock(mutex_);
    std::vector<PropertySource> sources;
    // Each call makes fresh sources, each holding its own copy of the row's properties.
    for (const FeedRow& row : rows_) sources.push_back(bagSource(row.properties));
    return sources;
}

HRESULT TableFeed::advise(ULONG eventMask, IMAPIAdviseSink* sink, ULONG* connection) {
    // The mask must include fnevTableModified, the only event this feed sends.
    if (!sink || !connection || !(eventMask & fnevTableModified)) return MAPI_E_INVALID_PARAMETER;
    *connection = NotificationThread::instance().connect(sink);
    std::lock_guard lock(mutex_);
    connections_.push_back(*connection);
    return S_OK;
}

HRESULT TableFeed::unadvise(ULONG connection) {
    {
        std::lock_guard lock(mutex_);
        const auto it = std::find(connections_.begin(), connections_.end(), connection);
        // An unknown or already removed connection gives MAPI_E_NOT_FOUND.
        if (it == connections_.end()) return MAPI_E_NOT_FOUND;
        connections_.erase(it);
    }
    // Outside the feed's lock: the callback in flight may read the table.
    NotificationThread::instance().disconnect(connection);
    return S_OK;
}

HRESULT TableFeed::waitForCompletion(ULONG timeout) {
    // The wait goes through the clock's wait, so a timeout is measured on that clock.
    return clock().wait(pending_->idle, timeout) == WAIT_OBJECT_0 ? S_OK : MAPI_E_TIMEOUT;
}

void TableFeed::reload() {
    // Loaded under the lock, so that changes on two threads are told in the
    // order they were seen.
    std::lock_guard lock(mutex_);
    std::vector<FeedRow> fresh = loader_();
    const auto keyed = [](const std::vector<FeedRow>& rows, const pst::Binary& key) {
        return std::find_if(rows.begin(), rows.end(), [&](const FeedRow& r) { return r.key == key; });
    };
    // Deletions are sent first, then additions and modifications in the fresh order: old keys A
    // and B with fresh keys B (changed) and C send DELETED A, MODIFIED B, ADDED C.
    for (const FeedRow& old : rows_)
        if (keyed(fresh, old.key) == fresh.end()) sendLocked(TABLE_ROW_DELETED, old.properties);
    for (const FeedRow& row : fresh) {
        const auto old = keyed(rows_, row.key);
        if (old == rows_.end())
            sendLocked(TABLE_ROW_ADDED, row.properties);
        else if (old->properties != row.properties)
            sendLocked(TABLE_ROW_MODIFIED, row.properties);
    }
    // The fresh rows become the baseline for the next reload.
    rows_ = std::move(fresh);
}

void TableFeed::sendLocked(ULONG event, const pst::PropertyBag& row) {
    // Each connection gets its own notification, buffer and fault checks.
    for (const ULONG connection : connections_) {
        const faults::Deferred timing = faults::checkDeferred("MAPI.Notify");
        // A failing rule drops the notification for this connection only.
        if (FAILED(timing.result)) continue;
        const bool withServiceUid = SUCCEEDED(faults::check("MAPI.Notify.NoServiceUid"));
        auto notification = tableNotification(event, row, withServiceUid);
        if (!notification) continue;
        // add() comes before post(), so the done() in the callback always has a count to balance;
        // the callback holds pending_ by shared_ptr, so it survives the feed.
        pending_->add();
        NotificationThread::instance().post(connection, std::move(notification), timing.delayMs,
                                            [pending = pending_] { pending->done(); });
    }
}

IMAPITable* newTable(std::vector<PropertySource> rows, std::vector<ULONG> columns) {
    return new Table(std::move(rows), nullptr, std::move(columns));
}

IMAPITable* newTable(std::shared_ptr<TableFeed> feed, std::vector<ULONG> columns) {
    return new Table({}, std::move(feed), std::move(columns));
}

}  // namespace platform::mapi
