/*
 * Serializes the "///E/" record and its stored folders, splits a selection into folders and
 * accounts nodes, and finds, walks and writes back the records below the item's own: the message
 * maps with their chunks, the accounts item and the older "olex" record. forEachChunk keeps every
 * child it hands to the operation, so that a later storeToIndex can write each one back.
 * storeToIndex also converts a legacy top-level record, then writes the run's map and chunk and
 * the accounts item. In the legacy form serialization and the chunk walk go to the older item.
 */
#include "OEBackupItem2.h"

#include <stdexcept>
#include <type_traits>

#include "backup/BackupStorageInfo.h"
#include "operations/ChunkOperation.h"
#include "platform/shell/IconProvider.h"
#include "shared/WindowsVersion.h"

namespace OutlookX {
namespace {

constexpr const char16_t* kRecordName = u"///E/";
// Icon ids for platform::programIcon: the first on Vista or later, the second before.
constexpr UINT kMailIcon = 4473;
constexpr UINT kOutlookExpressIcon = 4106;

// Clears the legacy flag for as long as the item writes its own record.
class CurrentFormat {
public:
    // While the guard lives, getType and serialize take the current format, so records written
    // then are "oex2"; the destructor puts the flag back, also when an index call throws.
    explicit CurrentFormat(bool& legacy) : legacy_(legacy), was_(legacy) { legacy_ = false; }
    ~CurrentFormat() { legacy_ = was_; }
    CurrentFormat(const CurrentFormat&) = delete;
    CurrentFormat& operator=(const CurrentFormat&) = delete;

private:
    bool& legacy_;
    bool was_;
};

}  // namespace

OEBackupItem2::OEBackupItem2(const CString& path, BackupStorageInfo* storage) : OutlookBackupItem(path, storage) {
    setSelection(path);
}

OEBackupItem2::OEBackupItem2(BackupStorageInfo* storage, bool legacy) : OutlookBackupItem(storage), legacy(legacy) {
    // Every stored record gets the record name as its path; in the legacy form LoadLegacyItem
    // makes an empty older item, else it loads the stored "olex" child.
    path = kRecordName;
    LoadLegacyItem();
}

OEBackupItem2::~OEBackupItem2() = default;

DWORD OEBackupItem2::getType() const {
    return legacy ? OutlookExpressItemType : OutlookExpressItem2Type;
}

void OEBackupItem2::serialize(std::string& data, CString& name) {
    // The older item writes the record, so an "olex" record read in the legacy form is written
    // back as the older item would write it.
    if (legacy && legacyItem) return legacyItem->serialize(data, name);
    BackupItem::serialize(data, name);
}

void OEBackupItem2::setMetaData(const std::string& data, const CString& name) {
    if (!legacy || !legacyItem) return BackupItem::setMetaData(data, name);
    path = name;
    legacyItem->setMetaData(data, name);
}

void OEBackupItem2::serialize(Serializer* serializer) {
    if (!serializer) throw std::runtime_error("[ OEBackupItem2::serialize ] serializer pointer is NULL");
    if (!serializer->isReading()) {
        int written = 2;
        serializer->ioInt(written);
        std::vector<CString> texts;
        for (const OEFolderPath& folder : storedFolders) texts.push_back(folder.ToString());
        serializer->ioStringVector(texts);
        return;
    }
    int read = 0;
    serializer->ioInt(read);
    version = read;
    std::vector<CString> texts;
    if (version > 1) serializer->ioStringVector(texts);
    // Cleared only after the list was read, so a throw from a cut record leaves the previous
    // folders; version 1 or less leaves the set empty.
    storedFolders.clear();
    for (const CString& text : texts) storedFolders.insert(OEFolderPath(text));
}

void OEBackupItem2::setSelection(const CString& text) {
    selectedFolders.clear();
    selectedAccounts.clear();
    // Mid(5) drops the five characters of "///E/"; each path goes to the accounts set or the
    // folder set.
    for (const OEFolderPath& folder : SplitOEFolderPaths(text.Mid(5)))
        (folder.IsAccounts() ? selectedAccounts : selectedFolders).insert(folder);
    if (selectedAccounts.empty()) return;
    if (!LoadAccountsItem(GetAccountsItemType())) accountsItem = CreateAccountsItem(storage);
    if (accountsItem) accountsItem->setPaths(selectedAccounts);
}

bool OEBackupItem2::LoadAccountsItem(DWORD type) {
    // Reset first, so a failed lookup leaves no accounts item at all.
    accountsItem.reset();
    Index::FileStorageIndex* index = storage ? storage->getIndex() : nullptr;
    if (!index || legacy) return false;
    const iterator child = FindChildRecord(index->find(kRecordName), type);
    if (!child.isEnd()) accountsItem.reset(child.createItemAs<AccountsBackupItem>(storage));
    return accountsItem != nullptr;
}

bool OEBackupItem2::LoadLegacyItem() {
    legacyItem.reset();
    if (legacy) {
        legacyItem = std::make_unique<Outlook::OutlookExpressBackupItem>(storage);
        return true;
    }
    Index::FileStorageIndex* index = storage ? storage->getIndex() : nullptr;
    if (!index) return false;
    const iterator child = FindChildRecord(index->find(kRecordName), OutlookExpressItemType);
    if (!child.isEnd()) legacyItem.reset(child.createItemAs<Outlook::OutlookExpressBackupItem>(storage));
    return legacyItem != nullptr;
}

int OEBackupItem2::CollectMessageMaps(MessageMap& target, iterator record) {
    Index::FileStorageIndex* index = storage ? storage->getIndex() : nullptr;
    if (!index || record.isEnd()) return 0;
    int merged = 0;
    // Only direct children of the record are looked at; a map that cannot be read is skipped and
    // not counted.
    for (iterator child = index->begin(index->getIterator(record)); !child.isEnd(); ++child) {
        if (child.getSign() != MessageMapType) continue;
        const std::unique_ptr<MessageMap> map(child.createItemAs<MessageMap>(storage));
        if (!map) continue;
        target.Merge(*map);
        ++merged;
    }
    return merged;
}

OEBackupItem2::iterator OEBackupItem2::FindChildRecord(iterator parent, DWORD sign) {
    Index::FileStorageIndex* index = storage ? storage->getIndex() : nullptr;
    if (!index || parent.isEnd()) return Index::FileStorageIndex::end();
    for (iterator child = index->begin(index->getIterator(parent)); !child.isEnd(); ++child)
        if (child.getSign() == sign) return child;
    return Index::FileStorageIndex::end();
}

void OEBackupItem2::CollectLegacyFolders(std::set<OEFolderPath>& folders, iterator record) {
    if (!legacyItem) return;
    legacyItem->GetStoredFolders(legacy ? record : FindChildRecord(record, OutlookExpressItemType), folders);
}

CString OEBackupItem2::MakeItemPath(iterator record) {
    std::set<OEFolderPath> paths = storedFolders;
    CollectLegacyFolders(paths, record);
    // As a side effect accountsItem becomes the stored item of that type, or null when there is
    // none.
    if (LoadAccountsItem(GetAccountsItemType())) {
        const std::set<OEFolderPath> accounts = accountsItem->getPaths();
        paths.insert(accounts.begin(), accounts.end());
    }
    // The paths are merged in a std::set, so one found both stored and in the older record appears
    // once, and all come in the set's order.
    return CString(kRecordName) + JoinOEFolderPaths(std::vector<OEFolderPath>(paths.begin(), paths.end()));
}

CString OEBackupItem2::fullItemPath() {
    Index::FileStorageIndex* index = storage ? storage->getIndex() : nullptr;
    return MakeItemPath(index ? index->find(kRecordName) : Index::FileStorageIndex::end());
}

HICON OEBackupItem2::getIcon() {
    return platform::programIcon(isVistaOrLater() ? kMailIcon : kOutlookExpressIcon);
}

void OEBackupItem2::storeToIndex(iterator record) {
    Index::FileStorageIndex* index = storage ? storage->getIndex() : nullptr;
    if (!index) return;
    iterator itemRecord = index->getIterator(record);
    // The older record keeps its place when it is converted: it only moves
    // below the item's own.
    const iterator olderRecord = legacy ? itemRecord : FindChildRecord(itemRecord, OutlookExpressItemType);
    if (legacy) itemRecord = convertLegacyRecord(*index, itemRecord);
    // The run's map and chunk and the accounts go below the item's record before the walked
    // children are rewritten.
    storeRun(*index, itemRecord);
    storeAccounts(*index, itemRecord);
    rewriteWalked(*index, walkedChunks_);
    rewriteWalked(*index, walkedAccounts_);
    // The older item's files are records of its own children.
    if (legacyWalked_ && legacyItem && !olderRecord.isEnd()) legacyItem->storeToIndex(olderRecord);
}

template <class T>
void OEBackupItem2::rewriteWalked(Index::FileStorageIndex& index, std::vector<Walked<T>>& walked) {
    // In the view's own index an update gives a new iterator, which is kept so a later
    // storeToIndex updates the same record again.
    const bool own = storage->writesOwnIndex();
    for (Walked<T>& entry : walked) {
        const iterator rewritten = index.update(index.getIterator(entry.record), entry.item.get());
        // An accounts item keeps its files in child records of its own.
        if constexpr (std::is_base_of_v<BackupItem, T>) entry.item->storeToIndex(rewritten);
        if (own) entry.record = rewritten;
    }
}

OEBackupItem2::iterator OEBackupItem2::convertLegacyRecord(Index::FileStorageIndex& index, iterator olexRecord) {
    const CurrentFormat current(legacy);
    // Written before: the older record already sits below the item's own.
    const iterator parent = index.getParent(olexRecord);
    if (parent != index.root()) return index.update(parent, this);
    // First time: a new record for this item at the root, with the "olex" record moved below it,
    // so root/olex becomes root/oex2/olex.
    const iterator made = index.insert(index.root(), this);
    index.move(olexRecord, made);
    return made;
}

void OEBackupItem2::storeRun(Index::FileStorageIndex& index, iterator itemRecord) {
    // An empty md5Hash is taken to mean the chunk never reached the storage, so nothing of the run
    // is recorded.
    if (!runMap || !runChunk || runChunk->md5Hash.IsEmpty()) return;
    const bool own = storage->writesOwnIndex();
    // A second storeToIndex in the same run updates the records inserted before instead of adding
    // another pair.
    if (own && !mapRecord_.isEnd()) {
        mapRecord_ = index.update(index.getIterator(mapRecord_), runMap.get());
        chunkRecord_ = index.update(index.getIterator(chunkRecord_), runChunk.get());
        return;
    }
    const iterator map = index.insert(itemRecord, runMap.get());
    // The chunk is a child of the map record, where walkMapChunks looks for it.
    const iterator chunk = index.insert(map, runChunk.get());
    // Outside the view's own index no iterators are kept, so each call inserts a new pair.
    if (!own) return;
    mapRecord_ = map;
    chunkRecord_ = chunk;
}

void OEBackupItem2::storeAccounts(Index::FileStorageIndex& index, iterator itemRecord) {
    if (!accountsItem || accountsFailed_) return;
    // One accounts record of the item's type: updated when found, else inserted, and then the item
    // writes its own child records below it.
    const iterator found = FindChildRecord(itemRecord, accountsItem->getType());
    const iterator stored =
        found.isEnd() ? index.insert(itemRecord, accountsItem.get()) : index.update(found, accountsItem.get());
    accountsItem->storeToIndex(stored);
}

void OEBackupItem2::forEachChunk(ChunkOperation* operation, iterator record) {
    if (legacy) {
        if (legacyItem) legacyItem->forEachChunk(operation, record);
        // Set only when there is an older item, so storeToIndex passes the record on to it only
        // then.
        legacyWalked_ = legacyItem != nullptr;
        return;
    }
    Index::FileStorageIndex* index = storage ? storage->getIndex() : nullptr;
    if (!index || record.isEnd()) return;
    for (iterator child = index->begin(index->getIterator(record)); !child.isEnd(); ++child) {
        const DWORD sign = child.getSign();
        if (sign == MessageMapType) {
            walkMapChunks(operation, child);
        } else if (sign == OutlookExpressAccounts2Type || sign == WindowsMailAccountsType) {
            std::unique_ptr<AccountsBackupItem> accounts(child.createItemAs<AccountsBackupItem>(storage));
            if (!accounts) continue;
            accounts->forEachChunk(operation, child);
            // Kept so the chunks handed out stay alive and storeToIndex can write the record back.
            walkedAccounts_.push_back({std::move(accounts), child});
        } else if (sign == OutlookExpressItemType && legacyItem) {
            legacyItem->forEachChunk(operation, child);
            legacyWalked_ = true;
        }
    }
}

void OEBackupItem2::walkMapChunks(ChunkOperation* operation, iterator mapRecord) {
    // Not checked for null: only forEachChunk calls this, after finding the index.
    Index::FileStorageIndex* index = storage->getIndex();
    for (iterator child = index->begin(mapRecord); !child.isEnd(); ++child) {
        if (child.getSign() != ChunkType) continue;
        std::unique_ptr<FileChunk> chunk(child.createItemAs<FileChunk>(storage));
        if (!chunk) continue;
        operation->processChunk(chunk.get(), this);
        walkedChunks_.push_back({std::move(chunk), child});
    }
}

}  // namespace OutlookX
