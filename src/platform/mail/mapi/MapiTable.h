#pragma once
// The facade's tables: rows of properties read through columns. Most tables
// hold the rows they were made with; a table over a feed (the session's
// stores table) follows the mail profile and tells its advised sinks what
// changed.
//
// Fault points of the notifications, asked once per notification when it is
// sent: "MAPI.Notify" (a rule's delay delays it on the clock, a failing
// result drops it) and "MAPI.Notify.NoServiceUid" (the row goes without
// PR_SERVICE_UID).
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/mail/mapi/Mapi.h"
#include "platform/mail/pst/PropValue.h"

namespace platform::mapi {

// One property of a row or an object; MAPI_E_NOT_FOUND when it lacks it.
using PropertySource = std::function<HRESULT(ULONG tag, pst::PropValue& value)>;

PropertySource bagSource(pst::PropertyBag bag);

// A buffer of `tags.size()` values; those the source lacks (or `dropped`
// leaves out) are PT_ERROR and set `missing`.
HRESULT buildValues(const PropertySource& source, const std::vector<ULONG>& tags, LPSPropValue& out,
                    bool& missing, const std::function<bool(ULONG)>& dropped = {});

// A row of a feed, known by its key across reloads.
struct FeedRow {
    pst::Binary key;
    pst::PropertyBag properties;
};

// Rows that change. Every change to a mail profile in this process reloads
// them; added, deleted and modified rows go to every advised sink as
// TABLE_ROW_ADDED, TABLE_ROW_DELETED and TABLE_ROW_MODIFIED, each with the
// row's properties, PR_ENTRYID first and PR_SERVICE_UID second.
class TableFeed : public std::enable_shared_from_this<TableFeed> {
public:
    using Loader = std::function<std::vector<FeedRow>()>;

    static std::shared_ptr<TableFeed> create(Loader loader);
    ~TableFeed();
    TableFeed(const TableFeed&) = delete;
    TableFeed& operator=(const TableFeed&) = delete;

    std::vector<PropertySource> rows();
    HRESULT advise(ULONG eventMask, IMAPIAdviseSink* sink, ULONG* connection);
    HRESULT unadvise(ULONG connection);
    // S_OK once nothing is queued for the sinks, else MAPI_E_TIMEOUT after
    // `timeout` ms of the clock.
    HRESULT waitForCompletion(ULONG timeout);

private:
    struct Pending;

    explicit TableFeed(Loader loader);
    void reload();
    void sendLocked(ULONG event, const pst::PropertyBag& row);

    std::mutex mutex_;
    const Loader loader_;
    std::vector<FeedRow> rows_;
    std::vector<ULONG> connections_;
    uint64_t observer_ = 0;
    // Outlives the feed while deliveries are on their way.
    std::shared_ptr<Pending> pending_;
};

IMAPITable* newTable(std::vector<PropertySource> rows, std::vector<ULONG> columns);
IMAPITable* newTable(std::shared_ptr<TableFeed> feed, std::vector<ULONG> columns);

}  // namespace platform::mapi
