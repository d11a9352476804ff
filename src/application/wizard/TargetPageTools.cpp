#include "application/wizard/TargetPageTools.h"

#include <memory>
#include <vector>

#include "filesystem/FileTree.h"
#include "filesystem/LocalFileDataProvider.h"
#include "platform_gui/ui/PaintDC.h"
#include "prettyui/GdiObjectSelector.h"
#include "shared/EasyException.h"
#include "xml/LangDictionary.h"

namespace dialogs {

namespace {

constexpr char16_t kFtpScheme[] = u"ftp://";
constexpr int kFtpSchemeLength = 6;
// The radio's bitmap and the gap before its text, then a little room after.
constexpr int kRadioTextIndent = 22;
constexpr int kRadioTextEnd = 4;

// The names of the drives there now ("C:", ...), in letter order; none when
// they cannot be read. The tree lives only for this look.
std::vector<CString> presentDrives() {
    std::vector<CString> names;
    try {
        FileTree::LocalFileDataProvider provider;
        const std::unique_ptr<FileTree::INode> root(FileTree::CreateRootNode());
        root->setDataProvider(&provider);
        for (int i = 0; i < root->getChildCount(); ++i) names.push_back(root->getChild(i)->getName());
    } catch (const CEasyException&) {
        names.clear();
    }
    return names;
}

}  // namespace

void ColourDriveList(PrettyUI::CComboCtrlEx& list) {
    const std::vector<CString> drives = presentDrives();
    size_t cursor = 0;
    for (int i = 0; i < list.GetCount(); ++i) {
        CString letter;
        list.GetLBText(i, letter);
        const CString name = letter + u":";
        // Without a drive there is nothing to walk: every letter is absent.
        if (drives.empty()) {
            list.SetItemColor(i, kAbsentDrive);
            continue;
        }
        list.SetItemColor(i, name == drives[cursor] ? kPresentDrive : kAbsentDrive);
        if (name.Compare(drives[cursor]) >= 0 && cursor + 1 < drives.size()) ++cursor;
    }
}

CString FtpAddressOf(const CString& text) {
    if (text.Left(kFtpSchemeLength).CompareNoCase(kFtpScheme) == 0) return kFtpScheme + text.Mid(kFtpSchemeLength);
    return kFtpScheme + text;
}

int RadioWidthForText(PrettyUI::CPrettyRadioButton& radio) {
    CString text;
    radio.GetWindowText(text);
    CClientDC dc(&radio);
    PrettyUI::Helpers::CGdiObjectSelector selector(&dc);
    selector.SelectFont(CLangDictionary::Instance().GetMediumFont());
    return kRadioTextIndent + dc.GetTextExtent(text).cx + kRadioTextEnd;
}

}  // namespace dialogs
