#pragma once
// What the mail-store file reader raises for a file it cannot read: damaged,
// cut short or made up. Its users turn it into their own message.
#include <stdexcept>

namespace dbx_files {

class DbxException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace dbx_files
