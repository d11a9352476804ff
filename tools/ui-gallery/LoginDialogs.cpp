/*
 * Builds one contact sheet of the first-login dialog in every dictionary language.
 * loginDialogSheet switches the language, firstLoginPicture creates the dialog, lets it settle and
 * takes the caller's screen picture, and the sheet lays the pictures out three to a row. The
 * dictionary is a shared singleton, so the language set last, English, is the one later windows
 * get.
 */
#include "LoginDialogs.h"

#include <QApplication>
#include <QPainter>
#include <memory>
#include <vector>

#include "application/dialogs/UserLoginDialog.h"
#include "xml/LangDictionary.h"

namespace {

constexpr int kColumns = 3;
constexpr int kGap = 12;
// Rounds of event processing that let the hint's view load its page.
constexpr int kSettleRounds = 20;

void useLanguage(const CString& name) {
    CLangDictionary::Instance().SetLanguage(name);
    CLangDictionary::Instance().LoadLanguage();
}

// The dialog at start-up: the user preset, the password to be set twice.
QImage firstLoginPicture(QImage (*picture)()) {
    dialogs::CUserLoginDialog dialog;
    dialog.exitOnCancel = true;
    dialog.userName = u"alice";
    // A dialog that cannot be created yields a null image, which loginDialogSheet skips.
    if (!dialog.Create(dialogs::CUserLoginDialog::IDD)) return {};
    dialog.ShowWindow(SW_SHOWNA);
    for (int i = 0; i < kSettleRounds; ++i) QApplication::processEvents();
    const QImage shot = picture();
    dialog.DestroyWindow();
    return shot;
}

}  // namespace

QImage loginDialogSheet(QImage (*picture)()) {
    std::vector<QImage> shots;
    for (const CString& name : CLangDictionary::Instance().GetLangNames()) {
        useLanguage(name);
        const QImage shot = firstLoginPicture(picture);
        if (shot.isNull()) continue;
        shots.push_back(shot);
    }
    useLanguage(u"English");
    if (shots.empty()) return {};
    const int width = shots.front().width();
    const int height = shots.front().height();
    // Rounds up: 7 shots give (7 + 2) / 3 = 3 rows; every cell takes the first shot's size plus a
    // 12 px gap, with one more gap at the right and bottom edges.
    const int rows = (static_cast<int>(shots.size()) + kColumns - 1) / kColumns;
    QImage sheet(kColumns * (width + kGap) + kGap, rows * (height + kGap) + kGap, QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    for (size_t i = 0; i < shots.size(); ++i) {
        // Shot 4 lands in column 1, row 1, at x = 12 + (width + 12) and y = 12 + (height + 12).
        const int column = static_cast<int>(i) % kColumns;
        const int row = static_cast<int>(i) / kColumns;
        painter.drawImage(kGap + column * (width + kGap), kGap + row * (height + kGap), shots[i]);
    }
    return sheet;
}
