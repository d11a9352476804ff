#include "DbusDaemon.h"

namespace testsupport {

DbusDaemon::DbusDaemon(const std::vector<std::string>& options, std::vector<std::string> launcher)
    : daemon_(words(options, std::move(launcher))) {}

std::vector<std::string> DbusDaemon::words(const std::vector<std::string>& options, std::vector<std::string> launcher) {
    std::vector<std::string> words = std::move(launcher);
    for (const char* word : {"dbus-daemon", "--nofork", "--print-address=3"}) words.emplace_back(word);
    words.insert(words.end(), options.begin(), options.end());
    return words;
}

VirtualDisplay::VirtualDisplay()
    // -noreset: a server that resets when its last client leaves refuses the
    // next one until it is back.
    : server_({"Xvfb", "-displayfd", "3", "-noreset", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"}) {}

}  // namespace testsupport
