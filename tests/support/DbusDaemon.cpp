#include "DbusDaemon.h"

namespace testsupport {

DbusDaemon::DbusDaemon(const std::vector<std::string>& options) : daemon_(words(options)) {}

std::vector<std::string> DbusDaemon::words(const std::vector<std::string>& options) {
    std::vector<std::string> words{"dbus-daemon", "--nofork", "--print-address=3"};
    words.insert(words.end(), options.begin(), options.end());
    return words;
}

VirtualDisplay::VirtualDisplay()
    : server_({"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"}) {}

}  // namespace testsupport
