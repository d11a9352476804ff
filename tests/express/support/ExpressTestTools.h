#pragma once
// Small helpers the mail-client tests share: UTF-8 text as CString, a
// bounded wait for another thread's work, a folder's files with their bytes
// (to show that a walk over a store changed nothing) or by path (a storage's
// chunk files), the mail runs' temporary files left behind, and a registry
// key as an export shows it.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/registry/Registry.h"
#include "platform/text/CString.h"
#include "shared/TempFiles.h"

namespace expresstest {

inline CString c(const std::string& text) {
    return CString::fromUtf8(text);
}

// Whether `done` came true within the bound. The bound only stops a hang: a
// machine busy with the other test runs has taken more than ten seconds for
// a change that takes a few milliseconds alone.
inline bool waitUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

// Every file below the folder with its bytes.
inline std::map<std::string, std::string> filesBelow(const std::filesystem::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        files[entry.path().string()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return files;
}

// Every file below the folder, by full path.
inline std::set<std::string> filePathsBelow(const std::filesystem::path& root) {
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (entry.is_regular_file()) files.insert(entry.path().string());
    return files;
}

// The names of the mail runs' temporary files ("OE...") in the program's
// temporary folder.
inline std::vector<std::string> temporaryMailFiles() {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path((getTempFolder() + u"brimvel").toUtf8()), error))
        if (entry.path().filename().string().starts_with("OE")) names.push_back(entry.path().filename());
    return names;
}

// The key below HKCU as an export shows it; "no key" when it is missing.
inline std::string keyText(const std::string& key) {
    const CString file = Util::GetTempFileName(u"tst");
    const LONG result = platform::registry::exportRegFile(file, CString::fromUtf8("HKEY_CURRENT_USER\\" + key));
    std::ifstream in(file.toUtf8(), std::ios::binary);
    const std::string text(std::istreambuf_iterator<char>(in), {});
    std::filesystem::remove(file.toUtf8());
    return result == ERROR_SUCCESS ? text : "no key";
}

}  // namespace expresstest
