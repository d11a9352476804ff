#pragma once
// Where hives live and how they are read and changed. Reads take the hive
// file as it is (writes replace it whole by rename, so a reader never sees
// half a file); every change holds an flock on the hive's lock file from
// reading to renaming, so changes from several processes never lose one
// another.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/registry/RegistryHive.h"

namespace platform::registry {

struct HiveRef {
    std::string folder;  // holds "<name>.hive" and "<name>.lock"
    std::string name;
    bool isPrivate = true;  // the user's own folder: 0700 folder, 0600 files

    std::string file() const { return folder + "/" + name + ".hive"; }
    bool operator==(const HiveRef&) const = default;
};

HiveRef userHive();
HiveRef machineHive();
// A user's hive by SID; false for a SID nobody knows.
bool usersHive(const std::u16string& sid, HiveRef& hive);

// The current content of a hive; an empty tree when it was never written.
// ERROR_BADDB for a damaged file, which is then never overwritten.
LONG loadHive(const HiveRef& hive, std::shared_ptr<const RegNode>& root);

// Runs `change` on a private copy of the hive under the hive's lock and
// stores the copy when `change` succeeds and says something changed.
using HiveChange = std::function<LONG(RegNode& root, bool& changed)>;
LONG modifyHive(const HiveRef& hive, const HiveChange& change);

// Called after a hive file was replaced by this process.
void setHiveChangedListener(std::function<void(const HiveRef&)> listener);

}  // namespace platform::registry
