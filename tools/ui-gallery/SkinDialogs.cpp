/*
 * Registers a bare popup dialog template under a gallery-only id, then creates a skinned dialog
 * from it with the given size, style and title, and shows it without taking focus. Each public
 * function returns that dialog alone in a vector, or an empty vector when Create fails.
 */
#include "SkinDialogs.h"

#include "platform_gui/ui/DialogTemplate.h"
#include "prettyui/dialogs/CustomSkinDialog.h"

namespace {

constexpr UINT kGalleryTemplate = 9901;

class GalleryDialog : public dialogs::CCustomSkinDialog {
public:
    GalleryDialog(CSize size, int style, const CString& title) : CCustomSkinDialog(size, style), m_title(title) {}

protected:
    // An empty title falls back to the base dialog's own title. The message-box variant relies on
    // this by passing an empty CString.
    CString GetTitle() override { return m_title.IsEmpty() ? CCustomSkinDialog::GetTitle() : m_title; }

private:
    CString m_title;
};

std::vector<std::unique_ptr<CWnd>> shown(CSize size, int style, const CString& title) {
    // This runs on every call before Create, which looks the template up by this id.
    platform::gui::registerDialogTemplate(platform::gui::DialogTemplate{kGalleryTemplate, {100, 80}, WS_POPUP, {}});
    std::vector<std::unique_ptr<CWnd>> windows;
    auto dialog = std::make_unique<GalleryDialog>(size, style, title);
    if (!dialog->Create(kGalleryTemplate)) return windows;
    dialog->ShowWindow(SW_SHOWNA);
    windows.push_back(std::move(dialog));
    return windows;
}

}  // namespace

std::vector<std::unique_ptr<CWnd>> titledSkinDialog() {
    return shown(CSize(520, 380), 0x3F, u"Backup job settings");
}

std::vector<std::unique_ptr<CWnd>> messageBoxSkinDialog() {
    return shown(CSize(420, 240), 0x37, CString());
}
