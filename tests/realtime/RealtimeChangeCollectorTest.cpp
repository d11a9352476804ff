// The realtime change collector on a clock the test moves by hand.
#include "realtime/RealtimeChangeCollector.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using OutlookX::OEFolderPath;
using List = std::vector<CString>;

// A folder (not accounts) path whose first component is the identity and whose second is the
// folder name.
OEFolderPath mailFolder(const CString& identity, const CString& name) {
    OEFolderPath path;
    path.Append(identity);
    path.Append(name);
    return path;
}

// The collector reads time only through the lambda, so the atomic lets the test, and threads in
// the concurrency test, move time by hand; the list starts as "stale" to show that flush replaces
// it even when it returns false.
struct Collector {
    std::atomic<uint64_t> now{1000};
    RealtimeChangeCollector collector{[this] { return now.load(); }};
    List list{u"stale"};

    bool flush() { return collector.flush(list); }
    void advance(uint64_t ms) { now += ms; }
};

TEST(RealtimeChangeCollector, AChangeIsHandedOnOnlyAfterThreeQuietSeconds) {
    Collector c;
    EXPECT_FALSE(c.flush());
    EXPECT_TRUE(c.list.empty());

    c.collector.addItem(u"/home/u/a.txt");
    c.advance(3000);
    // At exactly 3000 quiet ms the change is still held: the quiet time must exceed 3000 ms.
    EXPECT_FALSE(c.flush());
    EXPECT_TRUE(c.list.empty());
    c.advance(1);
    EXPECT_TRUE(c.flush());
    EXPECT_EQ(c.list, List{u"/home/u/a.txt"});
    // Handed on once: nothing is pending any more.
    c.advance(10000);
    EXPECT_FALSE(c.flush());
    EXPECT_TRUE(c.list.empty());
}

TEST(RealtimeChangeCollector, ChangesThatNeverSettleAreHandedOnEveryHalfHour) {
    Collector c;
    // A change every 1000 ms never gets three quiet seconds, so only the longest wait, counted
    // from the first change, can hand it on.
    for (uint64_t elapsed = 0; elapsed < RealtimeChangeCollector::kLongestWaitMs; elapsed += 1000) {
        c.collector.addItem(u"/home/u/log");
        EXPECT_FALSE(c.flush()) << elapsed;
        c.advance(1000);
    }
    // 1,800,000 ms after the first change (and again a change): still pending.
    c.collector.addItem(u"/home/u/log");
    EXPECT_FALSE(c.flush());
    c.advance(1);
    // One millisecond past the longest wait the path goes out, although the last change was 1 ms
    // ago.
    EXPECT_TRUE(c.flush());
    EXPECT_EQ(c.list, List{u"/home/u/log"});
}

TEST(RealtimeChangeCollector, PathsAreListedOnceAndCompareExactly) {
    Collector c;
    // The second /home/u/a is dropped, and B and b stay apart because comparison is exact; the
    // list is in code-unit order: B (0x42) before a, a before a/x, and a/x before b.
    for (const char16_t* path : {u"/home/u/B", u"/home/u/a", u"/home/u/b", u"/home/u/a", u"/home/u/a/x"})
        c.collector.addItem(path);
    c.advance(5000);
    ASSERT_TRUE(c.flush());
    EXPECT_EQ(c.list, (List{u"/home/u/B", u"/home/u/a", u"/home/u/a/x", u"/home/u/b"}));
}

TEST(RealtimeChangeCollector, OutlookFoldersMakeOneItemPath) {
    Collector c;
    // Duplicate Outlook names collapse, and the remaining names go sorted into a single item path
    // placed after the file paths.
    for (const char16_t* name : {u"C", u"A", u"B", u"A"}) c.collector.addOutlookChange(name);
    c.collector.addItem(u"/home/u/f");
    c.advance(3001);
    ASSERT_TRUE(c.flush());
    EXPECT_EQ(c.list, (List{u"/home/u/f", u"///O/|A|B|C"}));

    // Without an Outlook change there is no Outlook item.
    c.collector.addItem(u"/home/u/g");
    c.advance(3001);
    ASSERT_TRUE(c.flush());
    EXPECT_EQ(c.list, List{u"/home/u/g"});
}

TEST(RealtimeChangeCollector, MailFoldersMakeOneItemPathInPathOrder) {
    Collector c;
    const OEFolderPath sub = [] {
        OEFolderPath p = mailFolder(u"Main", u"Inbox");
        p.Append(u"Sub");
        return p;
    }();
    OEFolderPath accounts(true);
    accounts.Append(u"Main");
    accounts.Append(u"Accounts");
    // MAIN/INBOX and Main/Inbox collapse into the one added first; the rest are ordered by folder
    // path order, accounts node first.
    for (const OEFolderPath& p :
         {mailFolder(u"Other", u"Inbox"), sub, mailFolder(u"MAIN", u"INBOX"), accounts, mailFolder(u"Main", u"Inbox")})
        c.collector.addOEFolderChange(p);
    c.advance(3001);
    ASSERT_TRUE(c.flush());
    // A single mail item: the "///E/" prefix, then each folder's text form, with '\x000F' between
    // them.
    const CString expected = u"///E/" + accounts.ToString() + u'\x000F' + mailFolder(u"MAIN", u"INBOX").ToString() +
                             u'\x000F' + sub.ToString() + u'\x000F' + mailFolder(u"Other", u"Inbox").ToString();
    EXPECT_EQ(c.list, List{expected});
}

// Mail folder monitors add from their own threads while the UI thread
// flushes: every change is handed on exactly once, and a pending change
// always keeps its time, so the last flush finds it.
TEST(RealtimeChangeCollectorConcurrency, MailChangesFromOtherThreadsAreNeverLost) {
    // Four threads each add 300 folders under their own identity, so none collapse and 1200 paths
    // must be handed on in all.
    Collector c;
    constexpr int kThreads = 4;
    constexpr int kEach = 300;
    std::atomic<int> started{0};
    std::vector<std::thread> monitors;
    for (int t = 0; t < kThreads; ++t) {
        monitors.emplace_back([&c, &started, t] {
            ++started;
            for (int i = 0; i < kEach; ++i)
                c.collector.addOEFolderChange(mailFolder(platform::format(u"id%d", t), platform::format(u"f%d", i)));
        });
    }
    size_t handed = 0;
    // A flush that hands on mail changes yields one item; Mid(5) skips the five-unit "///E/"
    // prefix, and the path count is one more than the '\x000F' units.
    const auto take = [&] {
        if (!c.flush()) {
            EXPECT_TRUE(c.list.empty());
            return;
        }
        ASSERT_EQ(c.list.size(), 1u);
        const CString text = c.list.front().Mid(5);
        size_t count = 1;
        for (int i = 0; i < text.GetLength(); ++i) count += text[i] == u'\x000F';
        handed += count;
    };
    while (started < kThreads) std::this_thread::yield();
    for (int round = 0; round < 2000; ++round) {
        c.advance(3001);
        take();
    }
    for (auto& m : monitors) m.join();
    // After the joins, one more quiet period and flush collect what was added after the last
    // round.
    c.advance(3001);
    take();
    EXPECT_EQ(handed, static_cast<size_t>(kThreads * kEach));
    c.advance(3001);
    // Nothing is left pending, so no change was handed on twice or kept back.
    EXPECT_FALSE(c.flush());
}

}  // namespace
