/*
 * Tests the shell icon refresh, which sends notifications to the file manager only once a named
 * freeze event exists and is set. A test notifier records each notification instead of sending it.
 * Each case runs in a child process, with XDG_RUNTIME_DIR pointed at a temporary tree. One case
 * shows that without the event the refresh returns 0 and sends nothing. The other keeps the event
 * reset from a background child until the refresh has been tried, then sets it.
 */
#include "shared/ShellIcons.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/process/Event.h"
#include "platform/shell/ShellNotifier.h"
#include "support/ChildProcess.h"
#include "support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;
using testsupport::BackgroundChild;
using testsupport::ProcessSignal;

// Records what the program tells the file manager.
class TestShellNotifier : public platform::ShellNotifier {
public:
    void changeNotify(LONG eventId, UINT flags, intptr_t item1, intptr_t) override {
        calls.push_back({eventId, flags, item1});
    }
    struct Call {
        LONG eventId;
        UINT flags;
        intptr_t item;
    };
    std::vector<Call> calls;
};

// The refresh keeps the event for the life of the process, so every case
// runs in a child of its own.
class ShellIcons : public ::testing::Test {
protected:
    testsupport::TempTree dir_;
    testsupport::ScopedEnv runtime_{"XDG_RUNTIME_DIR", dir_.root().c_str()};
};

TEST_F(ShellIcons, NothingHappensWithoutTheFreezeEvent) {
    const auto result = testsupport::runInChild([] {
        TestShellNotifier notifier;
        platform::setShellNotifier(&notifier);
        _exit(refreshShellIcons() == 0 && notifier.calls.empty() ? 0 : 1);
    });
    EXPECT_EQ(result.exitCode, 0);
}

TEST_F(ShellIcons, WaitsForTheExtensionToSetTheFreezeEvent) {
    ProcessSignal frozen, thaw, thawed, end;
    // The file-manager extension in the middle of an overlay query.
    BackgroundChild extension([&] {
        // A manual-reset event is created signalled and reset at once, so the refresh finds it
        // existing but not set.
        HANDLE freeze = CreateEventW(nullptr, TRUE, TRUE, u"BrimvelRefreshFreeze");
        if (!freeze || !ResetEvent(freeze)) return 2;
        frozen.post();
        if (!thaw.wait(10000)) return 3;
        SetEvent(freeze);
        thawed.post();
        end.wait(10000);
        return 0;
    });
    ASSERT_TRUE(frozen.wait(5000));
    const auto result = testsupport::runInChild([&] {
        TestShellNotifier notifier;
        platform::setShellNotifier(&notifier);
        // While the event is reset, the refresh returns 0 and sends nothing.
        if (refreshShellIcons() != 0 || !notifier.calls.empty()) _exit(1);
        thaw.post();
        if (!thawed.wait(5000)) _exit(2);
        // Once the event is set, the refresh returns 1 and sends exactly two notifications: an
        // association change by ID list, then an image update with -1 as its DWORD item.
        if (refreshShellIcons() != 1 || notifier.calls.size() != 2) _exit(3);
        const auto& assoc = notifier.calls[0];
        const auto& image = notifier.calls[1];
        const bool ok = assoc.eventId == SHCNE_ASSOCCHANGED && assoc.flags == SHCNF_IDLIST &&
                        image.eventId == SHCNE_UPDATEIMAGE && image.flags == SHCNF_DWORD && image.item == -1;
        _exit(ok ? 0 : 4);
    });
    // Lets the extension child close and exit only after the refresh child has finished with the
    // event.
    end.post();
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(extension.wait(), 0);
}

}  // namespace
