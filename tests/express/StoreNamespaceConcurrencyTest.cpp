/*
 * Two threads each open a different non-default identity 200 times through StoreNamespace, and
 * afterwards "Default User ID" must still name the first identity. Each thread counts its
 * successful opens in its own slot of `opened`, so the threads share no counter. The simulator's
 * per-identity store opens must match those counts exactly, and the default identity must never be
 * opened.
 */
#include <gtest/gtest.h>

#include <thread>

#include "express/StoreNamespace.h"
#include "support/expressmail/ExpressMailSim.h"

namespace {

// The UI's folder list and a worker's backup open stores of different
// identities at once; "Default User ID" must come out as it went in.
TEST(StoreNamespaceConcurrency, InitIdentityOnTwoThreadsLeavesTheDefault) {
    testsupport::ExpressMailSim sim;
    const std::string first = sim.addIdentity("First");
    const std::vector<std::string> ids{sim.addIdentity("Second"), sim.addIdentity("Third")};
    constexpr unsigned kRounds = 200;
    std::vector<std::thread> threads;
    std::vector<unsigned> opened(ids.size(), 0);
    for (size_t i = 0; i < ids.size(); ++i) {
        threads.emplace_back([&, i] {
            // Each thread needs its own COM apartment; a thread that cannot get one returns early,
            // leaving its count at 0 so the checks fail.
            if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return;
            const CString id = CString::fromUtf8(ids[i]);
            for (unsigned round = 0; round < kRounds; ++round) {
                OutlookX::StoreNamespace store;
                // An open counts only if it succeeded and kept its own identity, so a race that
                // left the other identity in place shows up as fewer than kRounds.
                if (store.InitIdentity(id) == S_OK && store.GetIdentityId() == id) ++opened[i];
            }
            CoUninitialize();
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(testsupport::expressmail::readString("Identities", "Default User ID"), first);
    for (size_t i = 0; i < ids.size(); ++i) {
        EXPECT_EQ(opened[i], kRounds);
        EXPECT_EQ(sim.storeOpens(ids[i]), kRounds);
    }
    EXPECT_EQ(sim.storeOpens(first), 0u);
}

}  // namespace
