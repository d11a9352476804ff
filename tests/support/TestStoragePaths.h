#pragma once
// What the test devices share: the folders of a storage below a target root,
// laid out as every device with local paths lays them out, and the label of a
// medium.
#include <map>

#include "backup/StorageLocation.h"
#include "platform/text/CString.h"

namespace testsupport {

// "" for an empty root; a folder (empty relative path) ends in "/".
CString testStoragePath(const CString& root, const StorageLocation& location, const CString& relative);

// The label files of one medium, kept in memory: one per user, the shared
// profile's is every user's fallback.
class TestDiskLabels {
public:
    CString write(int setNumber, int diskNumber, const CString& setId, const CString& user);
    // "" when neither the user nor the shared profile has a label.
    CString read(int* setNumber, int* diskNumber, CString* setId, const CString& user) const;

private:
    struct Label {
        int setNumber;
        int diskNumber;
        CString setId;
    };
    std::map<CString, Label> labels_;
};

}  // namespace testsupport
