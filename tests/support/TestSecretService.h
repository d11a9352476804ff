#pragma once
// A desktop Secret Service for one test: a session bus of its own with the
// stand-in service (TestSecretService.py) on it, ended with the object.
#include <string>

#include "DbusDaemon.h"
#include "ReportingDaemon.h"

namespace testsupport {

class TestSecretService {
public:
    enum class Mode {
        Serving,       // stores, looks up and clears
        NeverAnswers,  // owns the name and lets every call wait
        Absent,        // only the bus, no service on it
    };
    explicit TestSecretService(Mode mode = Mode::Serving);

    // The bus's address; empty when the bus or the service did not start.
    std::string address() const { return ready_ ? bus_.address() : std::string(); }

private:
    static std::vector<std::string> words(Mode mode, const std::string& address);

    DbusDaemon bus_;
    ReportingDaemon service_;
    bool ready_;
};

}  // namespace testsupport
