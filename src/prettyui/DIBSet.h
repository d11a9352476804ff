#pragma once
// The pictures of one owner by resource id, each loaded once.
#include <map>
#include <memory>

#include "prettyui/DIB.h"

namespace PrettyUI {

class CDIBSet {
public:
    // True at once when the id is already there, whatever its kind.
    bool LoadDIB(int id, CDIB::ImageSourceType type);
    // Null for an id never loaded.
    CDIB* Get(int id) const;

private:
    std::map<int, std::unique_ptr<CDIB>> m_images;
};

}  // namespace PrettyUI
