/*
 * Shows the next-disc prompt and the folder browser, each created without a parent and passed to
 * the caller, or an empty vector when Create fails. The prompt's texts are built through the
 * dictionary, so they follow its current language.
 */
#include "PromptDialogs.h"

#include "application/dialogs/MultidiskBackupDlg.h"
#include "application/pickers/BrowseForFolderDlg.h"
#include "operations/DiscCountText.h"
#include "shared/Paths.h"
#include "shared/StringUtils.h"
#include "xml/LangDictionary.h"

std::vector<std::unique_ptr<CWnd>> nextDiscDialog() {
    std::vector<std::unique_ptr<CWnd>> windows;
    MultidiskBackupInfo info;
    info.kind = 1;
    info.setNumber = 3;
    // As the program writes them, in the dialog's language.
    info.sizeText = formatByteSize(6'200'000'000, false);
    // Two disc counts joined by the translated word for "or", each formatted with its translated
    // media name.
    info.discsText = discCountText(9, CLangDictionary::Translate(u"CDMediaName")) + u" " +
                     CLangDictionary::Translate(u"or") + u" " +
                     discCountText(2, CLangDictionary::Translate(u"DVDMediaName"));
    info.labelText = u"BRIMVEL_Set3_Disk1";
    // The info goes in through the constructor, before Create.
    auto dialog = std::make_unique<dialogs::CMultidiskBackupDlg>(info);
    if (!dialog->Create(dialogs::CMultidiskBackupDlg::IDD)) return windows;
    dialog->ShowWindow(SW_SHOWNA);
    windows.push_back(std::move(dialog));
    return windows;
}

std::vector<std::unique_ptr<CWnd>> folderBrowserDialog() {
    std::vector<std::unique_ptr<CWnd>> windows;
    auto dialog = std::make_unique<dialogs::CBrowseForFolderDlg>(CLangDictionary::Translate(u"ChooseItem"),
                                                                 Util::ToSystemPath(u"C:"));
    if (!dialog->Create(dialogs::CBrowseForFolderDlg::IDD)) return windows;
    dialog->ShowWindow(SW_SHOWNA);
    windows.push_back(std::move(dialog));
    return windows;
}
