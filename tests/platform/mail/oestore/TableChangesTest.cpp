// A folder's table, replaced by a batch of changes, gives each kind of
// notification at most once, with every id it concerns.
#include <gtest/gtest.h>

#include "platform/mail/oestore/Store.h"
#include "platform/mail/oestore/TableChanges.h"

namespace {

using namespace platform::oestore;

// Short alias for the unread bit, the only flag whose change the cases expect to be reported.
constexpr uint32_t kUnread = kUnreadFlag;

// Every table shares the first field 100, so the cases differ only in their rows of {id, flags,
// size}.
MessageTable table(std::vector<MessageRow> rows) { return MessageTable{100, std::move(rows)}; }

struct Case {
    const char* name;
    MessageTable before;
    MessageTable after;
    std::vector<TableChange> expected;
};

// Trace of the mixed batch: 6, only in after, is new; 2, only in before, is deleted; 1 and 5 lose
// kUnread and are marked read; 3 gains it. Kinds come in the order new, deleted, read, unread.
TEST(TableChanges, EachKindOncePerBatch) {
    const Case cases[] = {
        {"unchanged", table({{1, kUnread, 10}}), table({{1, kUnread, 10}}), {}},
        {"size and other flags only", table({{1, 0x1, 10}}), table({{1, 0x4, 20}}), {}},
        {"two new at once", table({{1, 0, 10}}), table({{1, 0, 10}, {2, kUnread, 5}, {3, 0, 5}}),
         {{kNotifyNewMessages, {2, 3}}}},
        {"deleted", table({{1, 0, 10}, {2, 0, 10}}), table({{2, 0, 10}}), {{kNotifyDeletedMessages, {1}}}},
        {"marked read", table({{1, kUnread | 0x1, 10}}), table({{1, 0x1, 10}}), {{kNotifyMarkedRead, {1}}}},
        {"marked unread", table({{1, 0, 10}}), table({{1, kUnread, 10}}), {{kNotifyMarkedUnread, {1}}}},
        {"everything emptied", table({{4, 0, 1}, {9, 0, 1}}), table({}), {{kNotifyDeletedMessages, {4, 9}}}},
        {"mixed batch",
         table({{1, kUnread, 1}, {2, 0, 1}, {3, 0, 1}, {5, kUnread, 1}}),
         table({{1, 0, 1}, {3, kUnread, 1}, {5, 0, 1}, {6, 0, 1}}),
         {{kNotifyNewMessages, {6}}, {kNotifyDeletedMessages, {2}}, {kNotifyMarkedRead, {1, 5}},
          {kNotifyMarkedUnread, {3}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Compares the whole list, so an extra or an empty entry fails too.
        EXPECT_EQ(tableChanges(c.before, c.after), c.expected);
    }
}

}  // namespace
