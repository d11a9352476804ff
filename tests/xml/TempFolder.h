/*
 * Gives a test its own directory: the constructor creates a uniquely named one under the system
 * temp directory with mkdtemp, and the destructor removes it recursively while ignoring errors.
 * path and at name files inside it; write and write_to store raw bytes in binary mode; read
 * returns a file's bytes whole. Copying is disabled, so only one object ever removes the folder.
 */
#pragma once
// A private temporary folder for one test, removed with everything in it.
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "platform/text/CString.h"

namespace xmltest {

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "brimvel-xml-XXXXXX").string();
        // mkdtemp fills in the X's of pattern in place, which is why pattern itself is kept; on
        // failure root_ stays empty and the destructor removes nothing.
        root_ = mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~TempFolder() {
        std::error_code ignored;
        if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string path(const std::string& name) const { return (root_ / name).string(); }
    CString at(const std::string& name) const { return CString::fromUtf8(path(name)); }
    std::string write(const std::string& name, const std::string& bytes) const {
        write_to(path(name), bytes);
        return path(name);
    }
    static void write_to(const std::string& file, const std::string& bytes) {
        std::ofstream(file, std::ios::binary) << bytes;
    }
    static std::string read(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::filesystem::path root_;
};

}  // namespace xmltest
