#pragma once
// Stands in for the mail area's error page dialog: installed for its scope,
// it records each page it is asked to show, with the file's bytes as they
// are while it is shown and the thread it was shown on.
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "outlook/OutlookErrors.h"

namespace testsupport {

class TestErrorPageViewer {
public:
    struct Shown {
        CString path;
        std::string bytes;
        std::thread::id thread;
    };

    TestErrorPageViewer() {
        setOutlookErrorPageViewer([this](const CString& path) {
            std::ifstream file(path.toUtf8(), std::ios::binary);
            shown.push_back({path, std::string(std::istreambuf_iterator<char>(file), {}), std::this_thread::get_id()});
        });
    }
    ~TestErrorPageViewer() { setOutlookErrorPageViewer(nullptr); }
    TestErrorPageViewer(const TestErrorPageViewer&) = delete;
    TestErrorPageViewer& operator=(const TestErrorPageViewer&) = delete;

    std::vector<Shown> shown;
};

}  // namespace testsupport
