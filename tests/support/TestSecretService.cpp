#include "TestSecretService.h"

namespace testsupport {

TestSecretService::TestSecretService(Mode mode)
    : bus_({"--session", "--address=unix:tmpdir=/tmp"}),
      service_(words(mode, bus_.address())),
      ready_(!bus_.address().empty() && (mode == Mode::Absent || service_.line() == "ready")) {}

std::vector<std::string> TestSecretService::words(Mode mode, const std::string& address) {
    // Nothing to start, or nowhere to start it: a word that reports nothing.
    if (mode == Mode::Absent || address.empty()) return {"true"};
    std::vector<std::string> words{"/usr/bin/python3", BRIMVEL_TEST_SECRET_SERVICE, address};
    if (mode == Mode::NeverAnswers) words.emplace_back("--never-answer");
    return words;
}

}  // namespace testsupport
