#pragma once
// The choosers the backup page opens for its special rows, run with the
// program's own dialogs. Each installs itself for its lifetime.
#include "application/mainwindow/FileTypesChooser.h"
#include "application/mainwindow/OutlookFoldersChooser.h"

namespace dialogs {

class COutlookFoldersDlg;

// The default file types dialog.
class FileTypesDialogChooser final : public FileTypesChooser {
public:
    FileTypesDialogChooser();
    ~FileTypesDialogChooser() override;
    FileTypesDialogChooser(const FileTypesDialogChooser&) = delete;
    FileTypesDialogChooser& operator=(const FileTypesDialogChooser&) = delete;

    std::optional<CString> choose(const CString& extensions, CWnd* parent) override;
};

// The Outlook and mail store folder dialog.
class FoldersDialogChooser final : public OutlookFoldersChooser {
public:
    FoldersDialogChooser();
    ~FoldersDialogChooser() override;
    FoldersDialogChooser(const FoldersDialogChooser&) = delete;
    FoldersDialogChooser& operator=(const FoldersDialogChooser&) = delete;

    Choice choose(Mode mode, const CString& current, CWnd* parent) override;
    Choice chooseFrom(Mode mode, const CString& given, const CString& current, CWnd* parent) override;

private:
    static Choice run(COutlookFoldersDlg& dialog);
};

}  // namespace dialogs
