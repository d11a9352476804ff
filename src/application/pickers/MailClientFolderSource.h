#pragma once
// The mail folders as every folder list of the program reads them: Outlook's
// top folders through its object model, and the folders of the mail-client
// store. The source installs itself for the backup wizard's check tree, so
// that the wizard lists what the add-item dialog lists.
#include <vector>

#include "outlook/OutlookData.h"
#include "prettyui/CheckTransparentTreeCtrl.h"

class _com_error;

namespace dialogs {

// The text the program shows for a COM error: its description, or the
// system's text of its code when it came without one.
CString comErrorText(const _com_error& error);

// Outlook's top folders, detaching stores left behind by earlier runs first.
// Every failure becomes a std::runtime_error carrying the text to show.
std::vector<OutlookFolderRef> readOutlookFolders();
// Every folder of every identity of the mail-client store; failures as above.
std::vector<OutlookX::OEFolderPath> readMailStoreFolders();

class MailClientFolderSource final : public PrettyUI::Controls::MailFolderSource {
public:
    MailClientFolderSource();
    ~MailClientFolderSource() override;
    MailClientFolderSource(const MailClientFolderSource&) = delete;
    MailClientFolderSource& operator=(const MailClientFolderSource&) = delete;

    std::vector<CString> outlookFolders() override;
    std::vector<OutlookX::OEFolderPath> mailStoreFolders() override;
};

}  // namespace dialogs
