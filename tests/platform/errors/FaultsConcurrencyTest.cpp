/*
 * Exercises the fault-injection registry in platform::faults: a rule armed on a named site decides
 * what each later check of that site returns, while every check is counted whether or not a rule
 * is armed. ScopedFault can replace a rule for one scope, a rule can delay a call on the test
 * clock, and rules and counts must stay exact when several threads check the same site at once.
 * The registry is global, so the fixture resets it after each test.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/errors/Faults.h"
#include "support/ManualClock.h"

namespace {

namespace faults = platform::faults;

class FaultsConcurrency : public ::testing::Test {
protected:
    void TearDown() override { faults::reset(); }
};

struct RuleCase {
    const char* name;
    faults::Rule rule;
    std::vector<HRESULT> answers;  // of the first five calls
};

TEST_F(FaultsConcurrency, RulesFireOnTheirCalls) {
    constexpr HRESULT kBusy = static_cast<HRESULT>(0x80040108);
    // from(3, ...) counts from arming, so the third of the five answers is the first failure;
    // times(2, ...) fails the first two and then passes.
    const RuleCase cases[] = {
        {"once", faults::Rule::once(E_FAIL), {E_FAIL, S_OK, S_OK, S_OK, S_OK}},
        {"always", faults::Rule::always(kBusy), {kBusy, kBusy, kBusy, kBusy, kBusy}},
        {"from the third call",
         faults::Rule::from(3, E_ACCESSDENIED),
         {S_OK, S_OK, E_ACCESSDENIED, E_ACCESSDENIED, E_ACCESSDENIED}},
        {"the first two calls", faults::Rule::times(2, E_FAIL), {E_FAIL, E_FAIL, S_OK, S_OK, S_OK}},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.name);
        faults::reset();
        faults::check("Store.Open");  // calls before arming do not count towards the rule
        faults::arm("Store.Open", c.rule);
        std::vector<HRESULT> answers;
        for (int i = 0; i < 5; ++i) answers.push_back(faults::check("Store.Open"));
        EXPECT_EQ(answers, c.answers);
        // Six, not five: the call made before arming is counted too, so counts run from a site's
        // first check and not from arming.
        EXPECT_EQ(faults::calls("Store.Open"), 6u);
        // Arming one site leaves other names alone, and each name keeps its own count.
        EXPECT_EQ(faults::check("Store.Other"), S_OK);
        EXPECT_EQ(faults::calls("Store.Other"), 1u);
    }
    faults::disarm("Store.Open");
    EXPECT_EQ(faults::check("Store.Open"), S_OK);
    // reset clears the counts as well as the rules.
    faults::reset();
    EXPECT_EQ(faults::calls("Store.Open"), 0u);
}

TEST_F(FaultsConcurrency, GuardPutsThePreviousRuleBack) {
    faults::arm("Message.Save", faults::Rule::always(E_FAIL));
    {
        // The guard overrides the rule armed just above, and only for this scope.
        faults::ScopedFault guard("Message.Save", faults::Rule::always(E_OUTOFMEMORY));
        EXPECT_EQ(faults::check("Message.Save"), E_OUTOFMEMORY);
        faults::ScopedFault other("Folder.Open", faults::Rule::once(E_ACCESSDENIED));
        EXPECT_EQ(faults::check("Folder.Open"), E_ACCESSDENIED);
    }
    EXPECT_EQ(faults::check("Message.Save"), E_FAIL);
    EXPECT_EQ(faults::check("Folder.Open"), S_OK);
}

TEST_F(FaultsConcurrency, DelayIsTakenOnTheClock) {
    testsupport::ManualClock clock;
    faults::arm("Store.Slow", faults::Rule::always(S_OK).after(30'000));
    EXPECT_EQ(faults::check("Store.Slow"), S_OK);
    // The 30'000 delay shows up as ticks on the manual clock, and the rule still answers S_OK.
    EXPECT_EQ(clock.ticks(), 30'000u);
}

TEST_F(FaultsConcurrency, CountsAndOnceHoldAcrossThreads) {
    faults::arm("Store.Open", faults::Rule::once(E_FAIL));
    faults::arm("Store.Read", faults::Rule::from(101, E_ACCESSDENIED));
    constexpr int kThreads = 4;
    constexpr int kCalls = 250;
    std::atomic<int> openFailures{0};
    std::atomic<int> readFailures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kCalls; ++i) {
                // Each thread adds one per failure; 4 threads times 250 calls make 1000 checks per
                // site, and the once rule must fail exactly one of them.
                openFailures += faults::check("Store.Open") == E_FAIL;
                readFailures += faults::check("Store.Read") == E_ACCESSDENIED;
            }
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(openFailures.load(), 1);
    // from(101) lets calls 1 to 100 pass, whichever thread makes them, so 1000 - 100 = 900 fail;
    // counting a call and deciding its answer must happen together for this to hold.
    EXPECT_EQ(readFailures.load(), kThreads * kCalls - 100);
    EXPECT_EQ(faults::calls("Store.Open"), static_cast<unsigned>(kThreads * kCalls));
}

}  // namespace
