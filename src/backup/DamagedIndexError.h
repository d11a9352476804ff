#pragma once
// An index whose structure cannot be right: links or lengths beyond the end
// of the file, cyclic links, a record of an impossible shape. Storages live on
// shares and servers, so this is what a damaged or hostile index gives
// instead of a crash or a hang.
#include <stdexcept>

namespace Index {

class DamagedIndexError : public std::runtime_error {
public:
    DamagedIndexError() : std::runtime_error("[ FileStorageIndex ] the storage index file is damaged") {}
};

}  // namespace Index
