#pragma once
// What converting an old-format storage will do, worked out before anything
// on the storage changes: the record tree of the new index, the data files
// to move into the chunk folder, the icons to copy, and the legacy items
// that were converted (whose leftovers may go at the end).
//
// Chunk file names are derived from the item's storing name and the data
// file's path, so a run that was interrupted after moving some files finds
// them again under the same names: a later run plans the same moves and
// completes them.
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

#include "backup/Device.h"
#include "backup/StorableItem.h"
#include "platform/text/CString.h"

class UpgradeStorageOperation;

namespace old_format_support {

// Old data that cannot be converted without losing something (a data file
// without its digests, digests that do not match, an unsafe name): the
// whole conversion stops before anything is moved.
class ConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct PlannedRecord {
    std::unique_ptr<StorableItem> item;
    // In insertion order; each becomes its parent's first child.
    std::vector<std::unique_ptr<PlannedRecord>> children;

    PlannedRecord& add(std::unique_ptr<StorableItem> child);
};

// A path below a legacy item's data folder, kept as its components: joined
// with "/" on the storage, with "\" in the records (as the old program named
// its items).
struct RelativePath {
    std::vector<CString> parts;

    RelativePath child(const CString& name) const;
    bool empty() const { return parts.empty(); }
    CString join(char16_t separator) const;
    CString record() const { return join(u'\\'); }
    const CString& last() const;
};

class ConversionPlan {
public:
    // Throws ConversionError on a device without local paths.
    ConversionPlan(Device& device, const CString& user, UpgradeStorageOperation* operation);

    // A path below the storage root.
    CString rootPath(const CString& name) const;
    CString rootPath(const CString& storingName, const RelativePath& relative, const CString& suffix = {}) const;
    CString join(const CString& folder, const CString& name) const { return folder + separator_ + name; }
    CString chunkPath(const CString& chunkName) const;
    CString iconPath(const CString& key) const;

    // One more chunk planned: the status "Convert : n"; stops at an abort.
    void chunkPlanned();

    struct Move {
        CString source;
        CString target;
    };
    struct IconCopy {
        CString source;
        CString target;
    };

    PlannedRecord records;
    std::vector<Move> moves;
    std::vector<IconCopy> icons;
    // Storing names of the legacy items that were converted.
    std::vector<CString> convertedItems;
    UpgradeStorageOperation* const operation;

private:
    Device& device_;
    CString user_;
    CString root_;
    char16_t separator_;
    uint64_t chunkCount_ = 0;
};

// The entries matching a pattern ("<folder>/*"), each with whether it is a
// folder; links, FIFOs and devices are left out. A missing folder has none.
// False when the folder exists but cannot be listed.
bool listFolder(const CString& pattern, std::map<CString, bool>& entries);

// A storing name or a name taken from the legacy index is used as a path
// component only when it is one plain name; anything else could reach
// outside the storage.
bool isPlainComponent(const CString& name);

}  // namespace old_format_support
