#pragma once
// The automation object that the file manager's extension calls on the
// session bus: queries are answered in the call, commands are handed to the
// main window as messages and the call returns at once.
//
// It lives on the UI thread and is exported on a connection of that thread,
// so every call runs there, between two window messages, also inside a
// modal dialog's loop. Every client reaches this one object.
#include <QDBusContext>
#include <QObject>
#include <QString>
#include <memory>

#include "backup/FileStorageIndex.h"
#include "platform/text/WinTypes.h"

class BackupItem;
class BackupStorageInfo;

namespace application {

class CBrimvelObject : public QObject, protected QDBusContext {
    Q_OBJECT

public:
    explicit CBrimvelObject(QObject* parent = nullptr);

    // Every call that names paths takes only absolute, normalised paths
    // without control characters, or the program's item paths in the form
    // the program writes each of them ("///O/|Inbox", "///FTC/jpg|doc");
    // MakeBackup and RemoveBackupItem take a list of them joined by "|",
    // the others one path and never a list.
    // Anything else is an InvalidArgs error to the caller, and nothing is
    // done.
    //
    // Commands: the text reaches the main window unchanged in a copy of its
    // own; without a main window nothing is sent.
    void AddBackupItem(const QString& path);
    void MakeBackup(const QString& path);
    void RemoveBackupItem(const QString& path);
    void ShowBackupWizard(const QString& path);

    // The text of the key in the current language; the key itself when the
    // dictionary has no such key.
    QString GetDictionaryMessage(const QString& id);
    // 0 not stored (or no storage, or an error), 1 stored, 2 a stored file
    // that changed since its last backup. `fileAttr` is not used.
    int GetItemBackupStatus(const QString& path, int fileAttr);
    // Whether the saved backup list holds the path or a folder around it.
    bool ItemExists(const QString& path);
    bool GetUseOverlayIcons();
    bool GetStartProhibited();

    // The storage's record of an expanded path (or of its token form, as
    // the documents and desktop rows name their records), else of its file
    // in the file-type collection (a folder there does not count), with the
    // record's item; the end and no item when there is none.
    static Index::FileStorageIndex::iterator FindIndexItem(BackupStorageInfo& storage, const CString& path,
                                                           std::unique_ptr<BackupItem>& item);

private:
    // Whether `text` is one path (`list`: paths joined by "|") as the calls
    // take them; when not, a D-Bus caller gets the error.
    bool takesPaths(const QString& text, bool list);
    // Hands the text to the main window once the UI thread's loop comes
    // back; the copy lives as long as that hand-over, run or dropped.
    void post(UINT message, const QString& text, bool inLParam);
    // The answer of `query`, or a D-Bus error reply with the text of what it
    // threw: a call never ends the program.
    template <class T, class Query>
    T answer(Query&& query);
};

}  // namespace application
