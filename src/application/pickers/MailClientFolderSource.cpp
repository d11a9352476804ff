/*
 * Reads Outlook's and the mail-client store's folders, converting each caught COM error,
 * CEasyException or std::exception into a std::runtime_error whose what() is the text to show, in
 * UTF-8. While it lives, the source object is registered with the check-tree controls, and its two
 * readers return the same folders as the free functions, Outlook's reduced to their names.
 */
#include "application/pickers/MailClientFolderSource.h"

#include <exception>
#include <stdexcept>

#include "express/MailFolderList.h"
#include "platform/com/ComError.h"
#include "shared/EasyException.h"

namespace dialogs {
namespace {

MailClientFolderSource* installedSource = nullptr;

// This must be called inside a catch block, because the bare throw rethrows the exception being
// handled. COM errors and CEasyException become their text, and a runtime_error passes through
// unchanged. An exception not derived from std::exception matches no handler and leaves as it was.
[[noreturn]] void rethrowAsText() {
    try {
        throw;
    } catch (const _com_error& e) {
        throw std::runtime_error(comErrorText(e).toUtf8());
    } catch (const CEasyException& e) {
        throw std::runtime_error(e.GetText(true).toUtf8());
    } catch (const std::runtime_error&) {
        throw;
    } catch (const std::exception& e) {
        throw std::runtime_error(e.what());
    }
}

}  // namespace

CString comErrorText(const _com_error& error) {
    const _bstr_t description = error.Description();
    // When the description is empty, the message for the error code is used instead.
    return description.length() != 0 ? CString(description) : CString(error.ErrorMessage());
}

std::vector<OutlookFolderRef> readOutlookFolders() {
    std::vector<OutlookFolderRef> folders;
    try {
        COutlookData outlook;
        outlook.GetFolders(folders, true);
    } catch (...) {
        rethrowAsText();
    }
    return folders;
}

std::vector<OutlookX::OEFolderPath> readMailStoreFolders() {
    std::vector<OutlookX::OEFolderPath> folders;
    try {
        GetOutlookExpressFolders(folders);
    } catch (...) {
        rethrowAsText();
    }
    return folders;
}

MailClientFolderSource::MailClientFolderSource() {
    installedSource = this;
    PrettyUI::Controls::setMailFolderSource(this);
}

MailClientFolderSource::~MailClientFolderSource() {
    // A source installed later keeps its place; only the currently installed source clears the
    // registration.
    if (installedSource != this) return;
    installedSource = nullptr;
    PrettyUI::Controls::setMailFolderSource(nullptr);
}

std::vector<CString> MailClientFolderSource::outlookFolders() {
    std::vector<CString> names;
    // Only each folder's name is passed on.
    for (const OutlookFolderRef& folder : readOutlookFolders()) names.push_back(folder.Name);
    return names;
}

std::vector<OutlookX::OEFolderPath> MailClientFolderSource::mailStoreFolders() {
    return readMailStoreFolders();
}

}  // namespace dialogs
