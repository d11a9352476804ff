// Asks for an emblem redraw as the program does and prints what happened:
// "<result of refreshShellIcons> <notifications sent>".
#include <cstdio>

#include "platform/shell/ShellNotifier.h"
#include "shared/ShellIcons.h"

namespace {

class CountingNotifier final : public platform::ShellNotifier {
public:
    void changeNotify(LONG, UINT, intptr_t, intptr_t) override { ++count; }
    int count = 0;
};

}  // namespace

int main() {
    CountingNotifier notifier;
    platform::setShellNotifier(&notifier);
    const int result = refreshShellIcons();
    platform::setShellNotifier(nullptr);
    std::printf("%d %d\n", result, notifier.count);
    return 0;
}
