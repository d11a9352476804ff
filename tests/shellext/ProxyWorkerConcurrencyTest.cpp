// Many threads of the file manager share the one worker: each call is either
// answered correctly or refused, and the program sees only calls that ran.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "AutomationBus.h"
#include "shellext/ProxyAsyncBrimvelObject.h"
#include "shellext/ProxyWorker.h"

namespace {

using shellext::ProxyAsyncBrimvelObject;

// Eight threads, each with its own proxy, make ten status queries each against a program that
// answers slowly.
TEST(ProxyWorkerConcurrency, ManyCallersShareTheWorkerWithASlowProgram) {
    shellexttest::AutomationBus bus;
    ASSERT_TRUE(bus.running());
    // Bound of 10000 ms and call timeout of 25000 ms.
    shellext::setProxyWorkerTimes({10000, 25000});
    ASSERT_TRUE(shellext::PrimeProxyWorker(10000));
    // Slows every answer, so threads overlap and some find the worker busy.
    bus.setDelay(5);

    constexpr int kThreads = 8;
    constexpr int kCalls = 10;
    std::atomic<int> answered{0};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            auto* proxy = new ProxyAsyncBrimvelObject();
            // Path length differs per thread. For t = 0 the path is "/caller/x", 9 characters, so
            // the expected status is 9*100 + 0 = 900.
            const std::u16string text = u"/caller/" + std::u16string(static_cast<size_t>(t + 1), u'x');
            _bstr_t path(text.c_str());
            for (int i = 0; i < kCalls; ++i) {
                LONG status = -1;
                const HRESULT result = proxy->GetItemBackupStatus(path.GetBSTR(), t, &status);
                if (result == S_OK) {
                    ++answered;
                    if (status != static_cast<LONG>(text.size() * 100 + static_cast<size_t>(t))) ++wrong;
                } else if (result != E_PENDING) {
                    ++wrong;
                }
                // Waits for the worker before the next call, so the loop keeps making progress
                // instead of being refused every time.
                shellext::WaitProxyWorkerReady(10000);
            }
            proxy->Release();
        });
    }
    for (std::thread& thread : threads) thread.join();
    ASSERT_TRUE(shellext::WaitProxyWorkerReady(10000));
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_GT(answered.load(), 0);
    // The program counted exactly the answered calls, so calls refused with E_PENDING never
    // reached it.
    EXPECT_EQ(bus.calls()["GetItemBackupStatus"], answered.load());
    shellext::StopProxyWorker();
    shellext::setProxyWorkerTimes({});
}

}  // namespace
