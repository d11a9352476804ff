/*
 * Shows the toolkit's HTML viewers. htmlViewerDialog writes a long run report into a temporary
 * folder as a UTF-16LE file, then opens the viewer dialog on that path with a translated title.
 * htmlFragments places two browser controls side by side on a plain pane. Each gets the same
 * fragment, once with the zero-margin flag off and once with it on, and each ends with the flag's
 * value so the two pictures can be told apart.
 */
#include "HtmlViewers.h"

#include <QFile>
#include <QTemporaryDir>

#include "GalleryWindows.h"
#include "platform/text/LocaleTexts.h"
#include "prettyui/IECtrl.h"
#include "prettyui/dialogs/IEDialog.h"
#include "settings/DateTimeTexts.h"
#include "xml/LangDictionary.h"

namespace {

QString qtText(const CString& text) {
    // Copies by length, so the text need not be terminated.
    return QString::fromUtf16(text.GetString(), text.GetLength());
}

// A run report as the operations write it: UTF-16LE with a mark, long and
// wide enough for both bars to have something to scroll.
QString writeRunReport(const QTemporaryDir& folder) {
    QString page =
        u"<html><head><style>p.titl{font-family:Tahoma;font-size:14pt;font-weight:bold}"
        u"td{font-family:Tahoma;font-size:8pt} p.err{font-family:Tahoma;font-size:8pt;color:red}"
        u"</style></head><body><p class='titl'>Backup log 12</p>"
        u"<table cellSpacing='0' cellPadding='0' width='100%' border='1'>"
        u"<tr><td>Completed:&nbsp;</td><td>"_qs +
        qtText(formatTime(CTime(2024, 5, 1, 10, 2, 0))) +
        u"</td></tr><tr><td>Time to complete:&nbsp;</td><td>00:01:40</td></tr>"
        u"<tr><td>Files backed up:&nbsp;</td><td>"_qs +
        qtText(CString(platform::texts::count(1204))) +
        u"</td></tr>"
        u"<tr><td>Number of errors:&nbsp;</td><td style='color:red'>40</td></tr></table><p class='err'>"_qs;
    // Forty long unbroken rows make the page both taller and wider than the dialog.
    for (int i = 0; i < 40; ++i) {
        page += QStringLiteral(
                    "<nobr>/home/alice/Documents/Projects/archive/2023/quarterly-report-%1-final-"
                    "version-with-appendix.odt: access denied</nobr><br />")
                    .arg(i);
    }
    page += u"</p></body></html>"_qs;
    // The mark FF FE, then each UTF-16 unit low byte first, so the file is little-endian whatever
    // the host's byte order.
    QByteArray bytes("\xFF\xFE", 2);
    for (const QChar c : page)
        bytes.append(static_cast<char>(c.unicode() & 0xFF)).append(static_cast<char>(c.unicode() >> 8));
    const QString path = folder.filePath(u"log12.html"_qs);
    QFile file(path);
    // A failed open or a short write yields an empty path, which the caller takes as no dialog.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return {};
    return path;
}

}  // namespace

std::vector<std::unique_ptr<CWnd>> htmlViewerDialog() {
    std::vector<std::unique_ptr<CWnd>> windows;
    // The page is read as the dialog navigates; the folder goes with the gallery.
    static QTemporaryDir folder;
    const QString report = writeRunReport(folder);
    if (report.isEmpty()) return windows;
    auto dialog = std::make_unique<dialogs::IEDialog>();
    // The report's file path serves as the URL the dialog navigates to.
    dialog->m_strURL = CString(reinterpret_cast<const char16_t*>(report.utf16()));
    dialog->m_strTitle = CLangDictionary::Translate(u"MsgBackupLog");
    if (!dialog->Create(dialogs::IEDialog::IDD)) return windows;
    dialog->ShowWindow(SW_SHOWNA);
    windows.push_back(std::move(dialog));
    return windows;
}

std::vector<std::unique_ptr<CWnd>> htmlFragments() {
    std::vector<std::unique_ptr<CWnd>> windows;
    auto pane = std::make_unique<PaneWnd>();
    pane->CreateEx(0, nullptr, u"Fragments", WS_POPUP, CRect(40, 40, 460, 170), nullptr, 0);
    const CString fragment =
        u"<p style='FONT-FAMILY: Tahoma; FONT-SIZE: 8pt; margin:0'>Your backup <b>My Documents</b> is up to date."
        u"</p><p style='FONT-FAMILY: Tahoma; FONT-SIZE: 8pt'>Zero margin: ";
    int x = 10;
    // x is 10 and then 215, so the two 195-wide views stand 10 pixels apart inside the 420-wide
    // pane.
    for (const int zeroMargin : {0, 1}) {
        auto view = std::make_unique<PrettyUI::Controls::CIECtrl>();
        view->Create(u"", WS_CHILD | WS_VISIBLE, CRect(x, 10, x + 195, 120), pane.get(), 4124);
        view->SetHTML(fragment + (zeroMargin ? u"1</p>" : u"0</p>"), zeroMargin);
        windows.push_back(std::move(view));
        x += 205;
    }
    pane->ShowWindow(SW_SHOWNA);
    // The pane goes first in the vector, ahead of its two views.
    windows.insert(windows.begin(), std::move(pane));
    return windows;
}
