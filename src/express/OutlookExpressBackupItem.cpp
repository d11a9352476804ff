#include "OutlookExpressBackupItem.h"

#include <stdexcept>

#include "backup/BackupStorageInfo.h"
#include "outlook/MailItemUnavailable.h"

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

bool OutlookExpressBackupItem::update(iterator) {
    throwMailItemUnavailable("OutlookExpressBackupItem::update");
}

}  // namespace Outlook
