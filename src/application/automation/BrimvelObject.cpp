// The automation object's nine calls.
#include "application/automation/BrimvelObject.h"

#include <QDBusError>
#include <QMetaObject>
#include <QStringList>
#include <exception>
#include <list>
#include <string>

#include "application/automation/CallerPathCheck.h"
#include "application/mainwindow/MainDialog.h"
#include "application/program/PrivateMessages.h"
#include "backup/BackupItem.h"
#include "backup/BackupStorageInfo.h"
#include "backup/StorableItem.h"
#include "filesystem/FileTypeCollBackupItem.h"
#include "operations/StorageInfoOperation.h"
#include "settings/Settings.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsTools.h"
#include "shared/EasyException.h"
#include "shared/ItemPath.h"
#include "shared/Paths.h"
#include "xml/LangDictionary.h"

namespace application {

namespace {

constexpr char16_t kMyDocuments[] = u"%USERPROFILE%";

CString fromQString(const QString& text) {
    return CString(text.toStdU16String());
}

QString toQString(const CString& text) {
    return QString::fromStdU16String(text.str());
}

}  // namespace

CBrimvelObject::CBrimvelObject(QObject* parent) : QObject(parent) {}

void CBrimvelObject::AddBackupItem(const QString& path) {
    if (takesPaths(path, false)) post(dialogs::WM_ADD_BACKUP_ITEM, path, false);
}

void CBrimvelObject::MakeBackup(const QString& path) {
    if (takesPaths(path, true)) post(dialogs::WM_MAKE_BACKUP, path, false);
}

void CBrimvelObject::RemoveBackupItem(const QString& path) {
    if (takesPaths(path, true)) post(dialogs::WM_REMOVE_BACKUP_ITEMS, path, false);
}

void CBrimvelObject::ShowBackupWizard(const QString& path) {
    if (takesPaths(path, false)) post(dialogs::WM_SHOW_WIZARD_FOR_ITEM, path, true);
}

// The main window splits a list at every bar and skips the empty pieces, so
// each other piece is checked as a path of its own.
bool CBrimvelObject::takesPaths(const QString& text, bool list) {
    const QStringList pieces = list ? text.split(u'|') : QStringList{text};
    for (const QString& piece : pieces) {
        if (list && piece.isEmpty()) continue;
        const QString problem = CallerPathProblem(piece);
        if (problem.isEmpty()) continue;
        if (calledFromDBus()) sendErrorReply(QDBusError::InvalidArgs, problem);
        return false;
    }
    return true;
}

void CBrimvelObject::post(UINT message, const QString& text, bool inLParam) {
    dialogs::CMainDialog* dialog = dialogs::GetMainDialog();
    const HWND window = dialog ? dialog->GetSafeHwnd() : nullptr;
    if (!window) return;
    // One copy per command: a second call before the window handled the
    // first must not take the first one's text away.
    auto copy = std::make_shared<const std::u16string>(text.toStdU16String());
    QMetaObject::invokeMethod(
        this,
        [window, message, copy, inLParam] {
            const auto text = reinterpret_cast<uintptr_t>(copy->c_str());
            // A window gone since is no window: the send does nothing.
            ::SendMessageW(window, message, inLParam ? 0 : static_cast<WPARAM>(text),
                           inLParam ? static_cast<LPARAM>(text) : 0);
        },
        Qt::QueuedConnection);
}

template <class T, class Query>
T CBrimvelObject::answer(Query&& query) {
    QString error;
    try {
        return query();
    } catch (const CEasyException& e) {
        error = toQString(e.GetText(true));
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    } catch (...) {
        error = QStringLiteral("unknown error");
    }
    if (calledFromDBus()) sendErrorReply(QDBusError::Failed, error);
    return T{};
}

QString CBrimvelObject::GetDictionaryMessage(const QString& id) {
    return answer<QString>([&] {
        // Without the dictionary the process would end; a caller gets an error.
        if (!CLangDictionary::Exists()) throw std::runtime_error("[ GetDictionaryMessage ] no dictionary is loaded");
        CString text;
        if (!CLangDictionary::TryTranslate(fromQString(id), text)) return id;
        return toQString(text);
    });
}

Index::FileStorageIndex::iterator CBrimvelObject::FindIndexItem(BackupStorageInfo& storage, const CString& path,
                                                                std::unique_ptr<BackupItem>& item) {
    item.reset();
    Index::FileStorageIndex* index = storage.getIndex();
    if (!index) return Index::FileStorageIndex::end();
    Index::FileStorageIndex::iterator found = index->find(path);
    // Below the documents or desktop folder, a backup of the list's row
    // names its records with the row's token ("%USERPROFILE%/a.txt").
    const CString storedPath = Util::CollapsePathTokens(path);
    if (found.isEnd() && storedPath != path) found = index->find(storedPath);
    if (found.isEnd()) {
        found = index->find(FileTypeCollBackupItem::makeTypePath(path));
        // A folder is never a member of a file-type selection.
        if (!found.isEnd() && found.getSign() == FolderItemType) return Index::FileStorageIndex::end();
    }
    if (found.isEnd()) return found;
    item.reset(found.createItemAs<BackupItem>(&storage));
    return found;
}

int CBrimvelObject::GetItemBackupStatus(const QString& path, int) {
    if (!takesPaths(path, false)) return 0;
    int result = 0;
    try {
        const CString expanded = Util::ExpandPathTokens(fromQString(path));
        const CachedStorageInfo current = StorageInfoOperation::GetCurrent();
        BackupStorageInfo* storage = current ? current->getStorageInfo() : nullptr;
        // Nothing to look in: the next call builds the picture afresh.
        if (!storage) throw std::runtime_error("no storage information");
        std::unique_ptr<BackupItem> item;
        const Index::FileStorageIndex::iterator found = FindIndexItem(*storage, expanded, item);
        if (!found.isEnd() && item) {
            const DWORD type = item->getType();
            // A file whose state cannot be read is no answer: it stays 0.
            const bool file = type == FileItemType || type == VersionedFileItemType;
            result = file && item->update(found) ? 2 : 1;
        }
        return result;
    } catch (...) {
    }
    try {
        StorageInfoOperation::DropCached();
    } catch (...) {
    }
    return result;
}

bool CBrimvelObject::ItemExists(const QString& path) {
    if (!takesPaths(path, false)) return false;
    return answer<bool>([&] {
        std::list<settings::tools::BackupListEntry> entries;
        settings::tools::LoadBackupList(entries, settings::kCurrentUserProfile);
        const ItemPath wanted(fromQString(path));
        for (const settings::tools::BackupListEntry& entry : entries) {
            if (entry.path.IsEmpty()) continue;
            if (entry.path == kMyDocuments && !entry.checked) continue;
            const ItemPath listed(entry.path);
            if (listed == wanted || listed.contains(wanted)) return true;
        }
        return false;
    });
}

bool CBrimvelObject::GetUseOverlayIcons() {
    return answer<bool>(
        [] { return settings::get<bool>(settings::keys::UseOverlayIcons, settings::kCurrentUserProfile); });
}

bool CBrimvelObject::GetStartProhibited() {
    return answer<bool>([] { return settings::get<bool>(settings::keys::ProhibitStarting, settings::kCommonProfile); });
}

}  // namespace application
