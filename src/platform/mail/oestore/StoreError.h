#pragma once
// The failures of the emulated mail store. The interfaces over it turn each
// kind into the result the mail client documents.
#include <stdexcept>
#include <string>

namespace platform::oestore {

class StoreError : public std::runtime_error {
public:
    enum class Kind {
        Busy,             // another writer held the store's lock past the wait
        Damaged,          // a table or message file is not what the store wrote
        NotFound,         // no such folder or message
        NameTaken,        // a sibling has the name (A-Z folded)
        InvalidArgument,  // a bad name, an id never reserved, the root folder
        TooLarge,         // a message of 4 GiB or more
        Full,             // the ids of a table are used up
        Io,               // the file system refused
    };

    StoreError(Kind kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

// The error every damaged file gives, whatever was wrong with it.
inline StoreError damagedStore() { return StoreError(StoreError::Kind::Damaged, "store damaged"); }

}  // namespace platform::oestore
