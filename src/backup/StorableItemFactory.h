#pragma once
// Turns a record's type code back into an empty object of its class. Record
// classes of other areas (meta data, version control, file and mail items)
// plug in here when their area starts, so this area needs none of them.
#include <functional>
#include <memory>

#include "StorableItem.h"

class BackupStorageInfo;

// Makes one empty object; parentIsRoot tells whether the record sits directly
// below the root record (some codes mean another class there).
using StorableItemMaker = std::function<StorableItem*(BackupStorageInfo* storage, bool parentIsRoot)>;

// A new object owned by the caller, or null for a code nobody makes.
StorableItem* createStorableItem(DWORD type, BackupStorageInfo* storage, bool parentIsRoot);

// Replaces the maker of a code; an empty maker removes it. The records of
// this area ("chnk", "info", "pwch", "fvci", "vcDB") are built in.
void registerStorableItemType(DWORD type, StorableItemMaker maker);

// A new object of the code's class when it is a T, else null (an object of
// another class is deleted). Lets a lower area make and fill records of
// classes it cannot name.
template <class T>
T* createItemAs(DWORD type, BackupStorageInfo* storage, bool parentIsRoot) {
    std::unique_ptr<StorableItem> item(createStorableItem(type, storage, parentIsRoot));
    T* typed = dynamic_cast<T*>(item.get());
    if (typed) item.release();
    return typed;
}
