/*
 * Builds and runs the reminder dialog, which tells how many whole days have passed since the last
 * backup and records which button the user pressed. The template is registered once, whatever the
 * number of instances. OnInitDialog binds the controls through the base class, writes the day
 * count into an HTML page and then calls Layout, which places every item again inside the skin's
 * areas. Every close path ends with IDOK, so callers read GetAnswer and GetPostponeChoice instead
 * of the DoModal result.
 */
#include "application/dialogs/ReminderDialog.h"

#include <algorithm>

#include "platform/time/CTime.h"
#include "platform/time/Clock.h"
#include "platform/time/FileTime.h"
#include "platform_gui/ui/DialogTemplate.h"
#include "prettyui/WindowAligner.h"
#include "settings/Settings.h"
#include "settings/SettingsKeys.h"
#include "xml/LangDictionary.h"

namespace dialogs {

namespace {

constexpr int kSkinWidth = 280;
constexpr int kSkinHeight = 290;
// With the title tab that says what the dialog is.
constexpr int kSkinStyle = 0x3F;
constexpr int kButtonSpacing = 10;
constexpr UINT kButtonAlignment = 0x605;
constexpr int64_t kSecondsPerDay = 86400;
constexpr int kTextHeight = 55;
constexpr int kRadioHeight = 18;
constexpr int kRadioStep = 22;
constexpr int kRadioInset = 10;
// The later button keeps off the frame's two etched lines by this much.
constexpr int kLaterInset = 8;

// The layout places the items again in the skin's areas; the template only
// has to make them. The frame comes first, so the radios lie above it.
void registerTemplate() {
    using platform::gui::DialogItem;
    // A function-local static runs the registration only on the first call, although every
    // constructor calls registerTemplate.
    static const bool registered = [] {
        constexpr DWORD button = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
        // The radios are owner-drawn buttons, so no automatic group check applies: Select and
        // OnCommand keep exactly one checked.
        constexpr DWORD radio = WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW;
        platform::gui::registerDialogTemplate(platform::gui::DialogTemplate{
            CReminderDialog::IDD,
            {kSkinWidth, kSkinHeight},
            WS_POPUP,
            {DialogItem{CReminderDialog::IDC_FRAME, WC_STATIC, {11, 140, 269, 230}, WS_VISIBLE, 0, u""},
             DialogItem{CReminderDialog::IDC_TEXT, WC_HTMLVIEW, {8, 80, 272, 135}, WS_VISIBLE, 0, u""},
             DialogItem{CReminderDialog::IDC_HALF_HOUR, WC_BUTTON, {21, 150, 180, 168}, radio, 0, u""},
             DialogItem{CReminderDialog::IDC_HOUR, WC_BUTTON, {21, 172, 180, 190}, radio, 0, u""},
             DialogItem{CReminderDialog::IDC_DAY, WC_BUTTON, {21, 194, 180, 212}, radio, 0, u""},
             DialogItem{CReminderDialog::IDC_LATER, WC_BUTTON, {150, 200, 260, 224}, button, 0, u""},
             DialogItem{CReminderDialog::IDC_START, WC_BUTTON, {15, 250, 135, 274}, button, 0, u""},
             DialogItem{CReminderDialog::IDC_CANCEL, WC_BUTTON, {145, 250, 265, 274}, button, 0, u""}}});
        return true;
    }();
    (void)registered;
}

}  // namespace

CReminderDialog::CReminderDialog(CWnd* parent)
    : CCustomSkinDialog(IDD, CSize(kSkinWidth, kSkinHeight), kSkinStyle, parent) {
    registerTemplate();
}

// Integer division truncates: 200000 seconds gives 2 days. A clock set back gives a negative
// difference, such as -100000 / 86400 = -1, which max raises to 0.
int CReminderDialog::DaysSince(int64_t lastBackup, int64_t now) {
    return static_cast<int>(std::max<int64_t>(0, (now - lastBackup) / kSecondsPerDay));
}

// Tests the radios in order and returns the first checked one. The result is 0 only when none is
// checked, which cannot happen after OnInitDialog selects the half hour.
int CReminderDialog::GetPostponeChoice() const {
    if (m_radioHalfHour.GetCheck()) return 1;
    if (m_radioHour.GetCheck()) return 2;
    if (m_radioDay.GetCheck()) return 3;
    return 0;
}

void CReminderDialog::DoDataExchange(CDataExchange* pDX) {
    CCustomSkinDialog::DoDataExchange(pDX);
    DDX_TextControl(pDX, IDC_START, m_btnStart, u"ReminderButtonStart");
    DDX_TextControl(pDX, IDC_LATER, m_btnLater, u"ReminderButtonLater");
    DDX_TextControl(pDX, IDC_CANCEL, m_btnCancel, u"ReminderButtonCancel");
    DDX_TextControl(pDX, IDC_HALF_HOUR, m_radioHalfHour, u"ReminderRadioHalfHour");
    DDX_TextControl(pDX, IDC_HOUR, m_radioHour, u"ReminderRadioHour");
    DDX_TextControl(pDX, IDC_DAY, m_radioDay, u"ReminderRadioDay");
    DDX_TextControl(pDX, IDC_FRAME, m_frame, CString());
    DDX_TextControl(pDX, IDC_TEXT, m_text, CString());
}

CString CReminderDialog::GetTitle() {
    return CLangDictionary::Translate(u"LabelReminder");
}

BOOL CReminderDialog::OnInitDialog() {
    // The base call binds the controls through DoDataExchange, and the radios and the text view
    // must be bound before they are used below.
    CCustomSkinDialog::OnInitDialog();
    Select(m_radioHalfHour);
    const CTime last = settings::get<CTime>(settings::keys::LastBackupTime, settings::kCurrentUserProfile);
    // The clock's file time is converted to seconds since 1970, so both arguments to DaysSince use
    // the same unit.
    const int days = DaysSince(last.GetTime(), platform::timeTFromFileTime(platform::clock().now()));
    m_strPage = u"<font style='FONT-SIZE: 8pt; FONT-FAMILY: Tahoma; COLOR:#000000;'>" +
                FormatString(CLangDictionary::Translate(u"ReminderText"), days) + u"</font>";
    m_text.SetHTML(m_strPage, 0);
    // Layout runs after the base init because it needs the skin's area rectangles and the bound
    // windows.
    Layout();
    ::SetForegroundWindow(m_hWnd);
    return TRUE;
}

// The text across the top of the inner body, the postpone choices framed
// below it with the later button in the frame's lower right corner, start
// and cancel centred in the bottom band.
void CReminderDialog::Layout() {
    const CRect body = GetAreaRect(1);
    m_text.MoveWindow(body.left + 1, body.top + 7, body.Width() - 2, kTextHeight);
    // The frame takes the rest of the body below the text: 62 pixels down, 4 in from each side and
    // 7 up from the bottom.
    const CRect frame(body.left + 4, body.top + 62, body.right - 4, body.bottom - 7);
    m_frame.MoveWindow(&frame);
    PrettyUI::Helpers::CWindowAligner aligner(this, 0, kButtonSpacing);
    aligner.m_windows = {&m_btnStart, &m_btnCancel};
    aligner.Align(GetAreaRect(3), kButtonAlignment);
    CRect later;
    // Only the button's width and height are used, so the screen coordinates GetWindowRect returns
    // do no harm.
    m_btnLater.GetWindowRect(&later);
    m_btnLater.MoveWindow(frame.right - kLaterInset - later.Width(), frame.bottom - kLaterInset - later.Height(),
                          later.Width(), later.Height());
    // The radios' places are the template's in the design; here they follow
    // the frame.
    // They end before the later button, so the two never cover each other.
    const int radioRight = frame.right - kLaterInset - later.Width() - kRadioInset;
    // The radios stand at frame.top + 10, + 32 and + 54, each 18 high, which leaves a 4-pixel gap
    // between them.
    int top = frame.top + kRadioInset;
    for (PrettyUI::CPrettyRadioButton* radio : {&m_radioHalfHour, &m_radioHour, &m_radioDay}) {
        radio->MoveWindow(frame.left + kRadioInset, top, radioRight - frame.left - kRadioInset, kRadioHeight);
        top += kRadioStep;
    }
}

void CReminderDialog::Select(PrettyUI::CPrettyRadioButton& radio) {
    for (PrettyUI::CPrettyRadioButton* each : {&m_radioHalfHour, &m_radioHour, &m_radioDay})
        each->SetCheck(each == &radio ? 1 : 0);
}

void CReminderDialog::OnCancel() {
    // Escape and the close box come here too, so any close other than start or later leaves
    // kCancel as the answer.
    m_nAnswer = kCancel;
    EndDialog(IDOK);
}

BOOL CReminderDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    // Only clicks are handled here; other notifications go to the base dialog.
    if (HIWORD(wParam) != BN_CLICKED) return CCustomSkinDialog::OnCommand(wParam, lParam);
    switch (LOWORD(wParam)) {
        case IDC_START:
            m_nAnswer = kStart;
            EndDialog(IDOK);
            return TRUE;
        case IDC_LATER:
            m_nAnswer = kLater;
            EndDialog(IDOK);
            return TRUE;
        case IDC_CANCEL:
            OnCancel();
            return TRUE;
        case IDC_HALF_HOUR:
            // Clicking the radio that is already checked changes nothing.
            if (!m_radioHalfHour.GetCheck()) Select(m_radioHalfHour);
            return TRUE;
        case IDC_HOUR:
            if (!m_radioHour.GetCheck()) Select(m_radioHour);
            return TRUE;
        case IDC_DAY:
            if (!m_radioDay.GetCheck()) Select(m_radioDay);
            return TRUE;
        default:
            return CCustomSkinDialog::OnCommand(wParam, lParam);
    }
}

}  // namespace dialogs
