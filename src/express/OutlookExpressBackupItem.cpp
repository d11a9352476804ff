#include "OutlookExpressBackupItem.h"

#include <stdexcept>

#include "backup/BackupStorageInfo.h"
#include "outlook/MailItemUnavailable.h"
#include "shared/StringUtils.h"

namespace Outlook {

OutlookExpressBackupItem::OutlookExpressBackupItem(BackupStorageInfo* storage) : OutlookBackupItem(storage) {
    path = u"///E/";
}

OutlookExpressBackupItem::~OutlookExpressBackupItem() = default;

void OutlookExpressBackupItem::serialize(Serializer* serializer) {
    if (!serializer) throw std::runtime_error("[ OutlookExpressBackupItem::serialize ] srializer pointer is NULL");
    int value = version;
    serializer->ioInt(value);
    version = value;
}

void OutlookExpressBackupItem::setMetaData(const std::string& data, const CString& name) {
    if (data.size() >= 4) return BackupItem::setMetaData(data, name);
    path = name;
    version = 1;
}

void OutlookExpressBackupItem::loadSubitems(iterator record) {
    Index::FileStorageIndex* index = storage ? storage->getIndex() : nullptr;
    if (!index || record.isEnd() || !subitems.empty()) return;
    for (iterator child = index->begin(index->getIterator(record)); !child.isEnd(); ++child) {
        std::unique_ptr<BackupItem> item(child.createItemAs<BackupItem>(storage));
        if (item) subitems.push_back({std::move(item), child});
    }
}

void OutlookExpressBackupItem::forEachChunk(ChunkOperation* operation, iterator record) {
    loadSubitems(record);
    for (Subitem& subitem : subitems) subitem.item->forEachChunk(operation, Index::FileStorageIndex::end());
}

void OutlookExpressBackupItem::backup(BackupOperation*, iterator) {
    throwMailItemUnavailable("OutlookExpressBackupItem::backup");
}

void OutlookExpressBackupItem::restore(RestoreOperation*, iterator) {
    throwMailItemUnavailable("OutlookExpressBackupItem::restore");
}

void OutlookExpressBackupItem::GetStoredFolders(iterator record, std::set<OutlookX::OEFolderPath>& folders) {
    Index::FileStorageIndex* index = storage ? storage->getIndex() : nullptr;
    if (!index || record.isEnd()) return;
    for (iterator child = index->begin(index->getIterator(record)); !child.isEnd(); ++child) {
        if (child.getSign() != OutlookExpressFolderType) continue;
        const CString name = child.getName();
        if (name.Find(u"FoldersTreeFile_SYS") >= 0) continue;
        std::vector<CString> parts;
        tokenize(name, u'/', parts);
        if (parts.empty()) continue;
        OutlookX::OEFolderPath folder;
        for (const CString& part : parts) folder.Append(part);
        folders.insert(folder);
    }
}

void OutlookExpressBackupItem::RestoreToStore(RestoreOperation*, iterator) {
    throwMailItemUnavailable("OutlookExpressBackupItem::RestoreToStore");
}

bool OutlookExpressBackupItem::update(iterator) {
    throwMailItemUnavailable("OutlookExpressBackupItem::update");
}

}  // namespace Outlook
