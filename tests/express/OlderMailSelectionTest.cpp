// Which sub-items the older mail item makes of its selection text, joined
// with those stored below its record, and the order it restores them in.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "backup/BackupStorageInfo.h"
#include "backup/StorableItemFactory.h"
#include "express/ExpressRecords.h"
#include "express/OutlookExpressAccounts.h"
#include "express/OutlookExpressBackupItem.h"
#include "express/OutlookExpressMailFolder.h"
#include "operations/StorageTestFixture.h"
#include "support/MailRecordsFixture.h"

namespace {

using Outlook::OutlookExpressBackupItem;
using Outlook::OutlookExpressBackupSubitem;
using iterator = Index::FileStorageIndex::iterator;

// "name=file+" for a selected folder file, "name-" for one left out,
// "name" alone for the accounts.
std::vector<std::string> describe(const OutlookExpressBackupItem& item) {
    std::vector<std::string> out;
    for (const OutlookExpressBackupItem::Subitem& entry : item.subitems) {
        auto& subitem = static_cast<OutlookExpressBackupSubitem&>(*entry.item);
        std::string text = subitem.GetSubitemName().toUtf8();
        if (auto* folder = dynamic_cast<Outlook::OutlookExpressMailFolder*>(&subitem))
            text += "=" + folder->fileName.toUtf8();
        out.push_back(text + (subitem.isSelected() ? "+" : "-"));
    }
    return out;
}

class OlderMailSelection : public expresstest::MailRecordsFixture {
protected:

    // Runs the selection through restore, which syncs the sub-items and
    // hands each its restore; none of these files is on this computer, so
    // nothing is queued.
    void select(OutlookExpressBackupItem& item, const char16_t* selection, iterator record) {
        item.setSelection(selection);
        item.restore(nullptr, record);
    }
};

TEST_F(OlderMailSelection, TheSelectionGivesTheSubitemsAndTheirFolderTrees) {
    struct Case {
        const char* name;
        const char16_t* selection;
        std::vector<std::string> subitems;
    };
    const std::vector<Case> cases = {
        {"nothing", u"///E/", {}},
        {"two folders of one identity",
         u"///E/Q/Inbox>C:\\Store\\Inbox.dbx|Q/Sent>C:\\Store\\Sent.dbx",
         {"Q/Inbox=Inbox.dbx+", "Q/Sent=Sent.dbx+", "Q/FoldersTreeFile_SYS=Folders.dbx+"}},
        {"accounts with any path", u"///E/Accounts>whatever", {"Accounts+"}},
        {"a piece without >",
         u"///E/Q/Inbox>/home/q/Inbox.dbx|Q/Sent|",
         {"Q/Inbox=Inbox.dbx+", "Q/FoldersTreeFile_SYS=Folders.dbx+"}},
    };
    for (const Case& c : cases) {
        OutlookExpressBackupItem item(view.get());
        select(item, c.selection, Index::FileStorageIndex::end());
        EXPECT_EQ(describe(item), c.subitems) << c.name;
    }
}

TEST_F(OlderMailSelection, FoldersLeftOutOfTheSelectionAreDeselectedWithTheirTree) {
    OutlookExpressBackupItem item(view.get());
    select(item, u"///E/Q/Inbox>C:\\Store\\Inbox.dbx", Index::FileStorageIndex::end());
    select(item, u"///E/Accounts>x", Index::FileStorageIndex::end());
    EXPECT_EQ(describe(item),
              (std::vector<std::string>{"Accounts+", "Q/Inbox=Inbox.dbx-", "Q/FoldersTreeFile_SYS=Folders.dbx-"}));
}

TEST_F(OlderMailSelection, StoredSubitemsJoinTheSelectionAndTheAccountsRestoreFirst) {
    Index::FileStorageIndex& index = *view->getIndex();
    OutlookExpressBackupItem older(nullptr);
    const iterator record = index.insert(index.root(), &older);
    // A new child record goes in front of its siblings: the accounts end up
    // last.
    Outlook::OutlookExpressAccounts accounts(u"Accounts", nullptr);
    index.insert(record, &accounts);
    for (const char16_t* name : {u"Q/Inbox", u"Q/Sent", u"Q/FoldersTreeFile_SYS"}) {
        Outlook::OutlookExpressMailFolder file(name, u"x.dbx", nullptr);
        index.insert(record, &file);
    }
    std::vector<std::string> stored;
    for (iterator child = index.begin(index.getIterator(record)); !child.isEnd(); ++child)
        stored.push_back(child.getName().toUtf8());
    ASSERT_EQ(stored.back(), "Accounts");

    OutlookExpressBackupItem item(view.get());
    select(item, u"///E/Q/Inbox>C:\\Store\\Inbox.dbx|Accounts>x", index.getIterator(record));
    EXPECT_EQ(describe(item), (std::vector<std::string>{"Accounts+", "Q/FoldersTreeFile_SYS=x.dbx+", "Q/Sent=x.dbx-",
                                                        "Q/Inbox=x.dbx+"}));
}

}  // namespace
