/*
 * The Outlook Express item: a container of sub-items, the accounts and one per mail folder file,
 * loaded from the item's children in the index or made from the selection string. SyncSubitems
 * brings the list in line with the selection and makes sure each identity with a selected folder
 * also has its folders tree file selected. update, backup, restore and storeToIndex hand each
 * sub-item its own record, kept beside it in subitems; an end record marks a sub-item not yet in
 * the index. GetStoredFolders lists the folder paths recorded under the item.
 */
#include "OutlookExpressBackupItem.h"

#include <algorithm>
#include <map>
#include <stdexcept>

#include "OutlookExpressAccounts.h"
#include "OutlookExpressMailFolder.h"
#include "backup/BackupStorageInfo.h"
#include "platform/shell/IconProvider.h"
#include "shared/StringUtils.h"

namespace Outlook {

namespace {

constexpr const char16_t* kFolderTree = u"FoldersTreeFile_SYS";
constexpr const char16_t* kAccounts = u"Accounts";

// Every sub-item is treated as an OutlookExpressBackupSubitem; this static cast does no checking.
OutlookExpressBackupSubitem& subitemOf(const OutlookExpressBackupItem::Subitem& entry) {
    return static_cast<OutlookExpressBackupSubitem&>(*entry.item);
}

// E.g. "Main/Inbox" gives "Main"; a name without a slash gives an empty identity.
CString identityOf(const CString& name) {
    const int slash = name.Find(u'/');
    return slash < 0 ? CString() : name.Left(slash);
}

// The last component of a Windows or Linux path.
CString fileNameOf(CString path) {
    // Backslashes become slashes first, so both kinds split alike: "C:\\Mail\\Inbox.dbx" gives
    // "Inbox.dbx"; with no separator, ReverseFind gives -1 and the whole string is kept.
    path.Replace(u'\\', u'/');
    return path.Mid(path.ReverseFind(u'/') + 1);
}

// Sub-item name to file path; a piece without ">" names nothing.
std::map<CString, CString> ParseSelection(const CString& selection) {
    std::map<CString, CString> entries;
    std::vector<CString> pieces;
    // The rest is split at "|" into pieces of the form name>path, e.g.
    // "Main/Inbox>C:\\Mail\\Inbox.dbx"; when a name repeats, its last piece wins.
    tokenize(selection.Mid(5), u'|', pieces);
    for (const CString& piece : pieces) {
        const int mark = piece.Find(u'>');
        if (mark >= 0) entries[piece.Left(mark)] = piece.Mid(mark + 1);
    }
    return entries;
}

}  // namespace

OutlookExpressBackupItem::OutlookExpressBackupItem(BackupStorageInfo* storage) : OutlookBackupItem(storage) {
    path = u"///E/";
}

OutlookExpressBackupItem::~OutlookExpressBackupItem() = default;

void OutlookExpressBackupItem::serialize(Serializer* serializer) {
    if (!serializer) throw std::runtime_error("[ OutlookExpressBackupItem::serialize ] srializer pointer is NULL");
    // Goes through an int so one call serves both reading and writing the version.
    int value = version;
    serializer->ioInt(value);
    version = value;
}

void OutlookExpressBackupItem::setMetaData(const std::string& data, const CString& name) {
    // Metadata shorter than four bytes is not handed to the base: the name becomes the path and
    // the version 1.
    if (data.size() >= 4) return BackupItem::setMetaData(data, name);
    path = name;
    version = 1;
}

void OutlookExpressBackupItem::loadSubitems(iterator record) {
    Index::FileStorageIndex* index = storage ? storage->getIndex() : nullptr;
    // Loads only into an empty list, so calling it again from update, restore or forEachChunk adds
    // no duplicates.
    if (!index || record.isEnd() || !subitems.empty()) return;
    for (iterator child = index->begin(index->getIterator(record)); !child.isEnd(); ++child) {
        std::unique_ptr<BackupItem> item(child.createItemAs<BackupItem>(storage));
        // A child whose item cannot be created is left out.
        if (item) subitems.push_back({std::move(item), child});
    }
}

void OutlookExpressBackupItem::forEachChunk(ChunkOperation* operation, iterator record) {
    loadSubitems(record);
    for (Subitem& subitem : subitems) subitem.item->forEachChunk(operation, Index::FileStorageIndex::end());
}

void OutlookExpressBackupItem::SyncSubitems(iterator record) {
    loadSubitems(record);
    const std::map<CString, CString> selected = ParseSelection(selection);
    // A selected name with no sub-item yet gets a new one with an end record, so storeToIndex will
    // insert it rather than update it.
    for (const auto& entry : selected) {
        const CString& name = entry.first;
        const bool known = std::any_of(subitems.begin(), subitems.end(),
                                       [&](const Subitem& sub) { return subitemOf(sub).GetSubitemName() == name; });
        if (known) continue;
        if (name == kAccounts)
            subitems.push_back(
                {std::make_unique<OutlookExpressAccounts>(name, storage), Index::FileStorageIndex::end()});
        else
            subitems.push_back({std::make_unique<OutlookExpressMailFolder>(name, fileNameOf(entry.second), storage),
                                Index::FileStorageIndex::end()});
    }
    for (const Subitem& entry : subitems) {
        OutlookExpressBackupSubitem& subitem = subitemOf(entry);
        const CString name = subitem.GetSubitemName();
        // Tree files are not deselected here: AddFodersTreeFile decides their selection from the
        // folders chosen.
        if (selected.count(name))
            subitem.setSelected(true);
        else if (name.Find(kFolderTree) < 0)
            subitem.setSelected(false);
    }
    AddFodersTreeFile();
}

// Three passes: deselect every tree file while collecting the identities of selected folder files,
// reselect one tree file per collected identity, then add a tree file for each identity still
// without one. E.g. with "Main/Inbox" and "Other/Sent" selected and only
// "Main/FoldersTreeFile_SYS" present, that file is reselected and "Other/FoldersTreeFile_SYS" is
// added over "Folders.dbx".
void OutlookExpressBackupItem::AddFodersTreeFile() {
    std::vector<CString> identities;
    for (const Subitem& entry : subitems) {
        OutlookExpressBackupSubitem& subitem = subitemOf(entry);
        const CString name = subitem.GetSubitemName();
        if (name.Find(kFolderTree) >= 0) {
            subitem.setSelected(false);
        } else if (name.Find(kAccounts) < 0 && subitem.isSelected()) {
            const CString identity = identityOf(name);
            if (!identity.IsEmpty() && std::find(identities.begin(), identities.end(), identity) == identities.end())
                identities.push_back(identity);
        }
    }
    for (const Subitem& entry : subitems) {
        OutlookExpressBackupSubitem& subitem = subitemOf(entry);
        const CString name = subitem.GetSubitemName();
        if (name.Find(kFolderTree) < 0) continue;
        const auto found = std::find(identities.begin(), identities.end(), identityOf(name));
        if (found == identities.end()) continue;
        subitem.setSelected(true);
        identities.erase(found);
    }
    for (const CString& identity : identities)
        subitems.push_back(
            {std::make_unique<OutlookExpressMailFolder>(identity + u"/" + kFolderTree, u"Folders.dbx", storage),
             Index::FileStorageIndex::end()});
}

bool OutlookExpressBackupItem::update(iterator record) {
    SyncSubitems(record);
    // Each sub-item's own result is not used; the item always reports itself updated.
    for (Subitem& subitem : subitems) subitem.item->update(subitem.record);
    return true;
}

void OutlookExpressBackupItem::backup(BackupOperation* operation, iterator) {
    for (Subitem& subitem : subitems) subitem.item->backup(operation, subitem.record);
}

// A sub-item whose new copy has not reached the storage keeps its record as
// it was, so the old copy stays restorable. Into the view's own index a
// written sub-item keeps where its record went, so writing it again (a
// re-encryption writes once per batch) updates that record.
void OutlookExpressBackupItem::storeToIndex(iterator record) {
    Index::FileStorageIndex* index = storage ? storage->getIndex() : nullptr;
    if (!index) return;
    const bool own = storage->writesOwnIndex();
    for (Subitem& subitem : subitems) {
        // A sub-item that was not stored is skipped, so its record stays as it was.
        if (!subitem.item->isStored()) continue;
        // An end record means the sub-item is new to the index, so it is inserted under the item's
        // record; otherwise its record is updated in place.
        const iterator written = subitem.record.isEnd()
                                     ? index->insert(index->getIterator(record), subitem.item.get())
                                     : index->update(index->getIterator(subitem.record), subitem.item.get());
        subitem.item->storeToIndex(written);
        if (own) subitem.record = written;
    }
}

// The accounts come first so that their own step after the restore runs
// before the folder files' steps.
void OutlookExpressBackupItem::restore(RestoreOperation* operation, iterator record) {
    SyncSubitems(record);
    const auto accounts = std::find_if(subitems.begin(), subitems.end(), [](const Subitem& entry) {
        return subitemOf(entry).GetSubitemName() == kAccounts;
    });
    // The rotation moves only the accounts to the front and keeps the other sub-items in their
    // order.
    if (accounts != subitems.end()) std::rotate(subitems.begin(), accounts, accounts + 1);
    for (Subitem& subitem : subitems) subitem.item->restore(operation, subitem.record);
}

HICON OutlookExpressBackupItem::getIcon() {
    return platform::programIcon(4106);
}

void OutlookExpressBackupItem::GetStoredFolders(iterator record, std::set<OutlookX::OEFolderPath>& folders) {
    Index::FileStorageIndex* index = storage ? storage->getIndex() : nullptr;
    if (!index || record.isEnd()) return;
    for (iterator child = index->begin(index->getIterator(record)); !child.isEnd(); ++child) {
        // Only mail folder children count, and among them the folders tree files are skipped.
        if (child.getSign() != OutlookExpressFolderType) continue;
        const CString name = child.getName();
        if (name.Find(u"FoldersTreeFile_SYS") >= 0) continue;
        std::vector<CString> parts;
        // Each slash-separated part becomes one path component, e.g. "Main/Inbox" gives the path
        // Main, Inbox; the set drops repeated paths.
        tokenize(name, u'/', parts);
        if (parts.empty()) continue;
        OutlookX::OEFolderPath folder;
        for (const CString& part : parts) folder.Append(part);
        folders.insert(folder);
    }
}

}  // namespace Outlook
