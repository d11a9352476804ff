/*
 * Builds a skinned popup panel holding two drive combos that read a drive table written by
 * useGalleryDrives. driveCombos writes the table and points the process environment at it. It then
 * creates the gradient-painted PanelWnd, subclasses two owner-drawn combo windows onto it, shows
 * the panel and drops the second combo's list. The returned vector holds the panel first and the
 * two combos after it, so the caller keeps all three alive together.
 */
#include "DriveCombos.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "GalleryWindows.h"
#include "platform/devices/Drives.h"
#include "prettyui/BitmapDC.h"
#include "prettyui/ComboCtrlEx.h"
#include "prettyui/GradientBackground.h"

namespace {

using namespace PrettyUI;

// Popup rect in screen coordinates; PanelWnd sizes its background picture from the same rect, so
// the painted panel matches the window exactly.
const CRect kPopup(40, 40, 400, 220);
constexpr DWORD kStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS;
constexpr COLORREF kAbsent = 0xAFAFAF;

class PanelWnd : public BackgroundWnd {
public:
    PanelWnd() : BackgroundWnd(kPopup.Size()) {
        // Paints the background bitmap once, at construction; later paints and children's
        // background requests reuse that picture.
        BitmapDC dc(nullptr, m_spBackgroundImage->GetHandle());
        Helpers::IGradientBackground::DrawPanel(dc.GetDC(), 0, 0, kPopup.Width(), kPopup.Height());
    }
};

std::unique_ptr<CComboCtrlEx> makeDriveCombo(CWnd* parent, const CRect& rect, int selected) {
    auto combo = std::make_unique<CComboCtrlEx>();
    // Created with the plain combo class and no control ID, then subclassed so CComboCtrlEx
    // handles the owner-drawn items.
    const HWND window = CreateWindowExW(0, WC_COMBOBOX, u"", kStyle, rect.left, rect.top, rect.Width(), rect.Height(),
                                        parent->m_hWnd, nullptr, nullptr, nullptr);
    combo->SubclassWindow(window);
    // As the owners fill it: the table's letters, those not there greyed.
    const DWORD present = GetLogicalDrives();
    for (const platform::drives::Drive& drive : platform::drives::driveTable()) {
        const int index = combo->AddString(CString(drive.letter));
        // Bit n of the mask stands for letter 'A'+n, so for F the test is bit 5; a letter whose
        // bit is clear gets kAbsent.
        if (!(present & (1u << (drive.letter - u'A')))) combo->SetItemColor(index, kAbsent);
    }
    combo->SetCurSel(selected);
    return combo;
}

}  // namespace

bool useGalleryDrives() {
    // Static so the folder and the table inside it outlive this call and are still there when the
    // combos read them.
    static QTemporaryDir folder;
    if (!folder.isValid()) return false;
    const QDir root(folder.path());
    for (const char* mount : {"system", "stick", "nas"}) root.mkpath(QString::fromLatin1(mount));
    // Each row is tab separated: letter, mount path, kind, label, an empty field, then two zeros.
    // E's label is empty, and the folder for F's mount "gone" is never created.
    const auto line = [&](const char* letter, const char* mount, const char* kind, const char* label) {
        return QByteArray(letter) + '\t' + root.filePath(QString::fromLatin1(mount)).toUtf8() + '\t' + kind + '\t' +
               label + "\t\t0\t0\n";
    };
    QFile table(root.filePath(QStringLiteral("drives")));
    if (!table.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    table.write(line("C", "system", "fixed", "System") + line("D", "stick", "removable", "STICK") +
                line("E", "nas", "network", "") + line("F", "gone", "removable", "Archive"));
    table.close();
    // Sets the process environment variable to the table's path; the result is whether it was set.
    return qputenv("BRIMVEL_DRIVES", table.fileName().toUtf8());
}

std::vector<std::unique_ptr<CWnd>> driveCombos() {
    std::vector<std::unique_ptr<CWnd>> windows;
    // With no table, nothing is built and the vector is empty.
    if (!useGalleryDrives()) return windows;
    auto panel = std::make_unique<PanelWnd>();
    panel->CreateEx(0, nullptr, u"Drive combo boxes", WS_POPUP, kPopup, nullptr, 0);
    auto closed = makeDriveCombo(panel.get(), CRect(16, 16, 156, 136), 0);
    auto dropped = makeDriveCombo(panel.get(), CRect(190, 16, 330, 136), 1);
    panel->ShowWindow(SW_SHOWNA);
    // Dropped only after the panel is shown, so the list opens over a visible parent.
    dropped->ShowDropDown();
    windows.push_back(std::move(panel));
    windows.push_back(std::move(closed));
    windows.push_back(std::move(dropped));
    return windows;
}
