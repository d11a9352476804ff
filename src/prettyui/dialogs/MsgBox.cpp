#include "prettyui/dialogs/MsgBox.h"

#include <algorithm>
#include <iterator>

#include "platform_gui/ui/Broadcast.h"
#include "platform_gui/ui/DialogTemplate.h"
#include "platform_gui/ui/PaintDC.h"
#include "prettyui/WindowAligner.h"
#include "shared/Assertion.h"
#include "shared/Paths.h"

namespace dialogs {

namespace {

const CSize kSkinSize(477, 304);
constexpr int kSkinStyle = 0x3F;  // the other dialogs' skin, title tab naming the program
constexpr int kButtonSpacing = 20;
constexpr UINT kButtonAlignment = 0x605;
// The template's buttons: wide enough for the short captions of every
// language; longer ones carry their size in the dictionary.
constexpr int kButtonWidth = 80;
constexpr int kButtonHeight = 24;
constexpr int kButtonTop = 266;

// The boxes constructed and not yet destroyed, innermost last.
std::vector<CMsg*>& openBoxes() {
    static std::vector<CMsg*> boxes;
    return boxes;
}

void registerTemplate() {
    static const bool registered = [] {
        using platform::gui::DialogItem;
        const auto button = [](UINT id, int index) {
            const int left = 20 + index * (kButtonWidth + kButtonSpacing);
            return DialogItem{id,
                              WC_BUTTON,
                              {left, kButtonTop, left + kButtonWidth, kButtonTop + kButtonHeight},
                              WS_TABSTOP | BS_PUSHBUTTON,
                              0,
                              u""};
        };
        platform::gui::registerDialogTemplate(platform::gui::DialogTemplate{
            CMsg::IDD,
            {kSkinSize.cx, kSkinSize.cy},
            WS_POPUP,
            {button(CMsg::IDC_BTN_1, 0), button(CMsg::IDC_BTN_2, 1), button(CMsg::IDC_BTN_3, 2),
             button(CMsg::IDC_BTN_4, 3), DialogItem{CMsg::IDC_BROWSER, WC_HTMLVIEW, {8, 89, 469, 247}, 0, 0, u""}}});
        return true;
    }();
    (void)registered;
}

// The picture of the flags' second byte; 0, which names none, for any other.
int iconId(int flags) {
    constexpr int ids[] = {0, IID_MsgError, IID_MsgWarning, IID_MsgQuestion, IID_MsgSuccess};
    const UINT icon = (static_cast<UINT>(flags) & MSG_ICON_MASK) >> 8;
    return icon < std::size(ids) ? ids[icon] : 0;
}

// The text of the page: a dictionary text keeps its markup, anything else is
// escaped; the argument always is.
CString pageText(const MsgParams& params) {
    const CString text = params.textIsKey ? CLangDictionary::Translate(params.text) : EscapeHtml(params.text);
    return params.argument.IsEmpty() ? text : FormatString(text, EscapeHtml(params.argument));
}

// The text as the request shows it (stderr, scripts): nothing escaped.
CString plainText(const MsgParams& params) {
    const CString text = params.textIsKey ? CLangDictionary::Translate(params.text) : params.text;
    return params.argument.IsEmpty() ? text : FormatString(text, params.argument);
}

}  // namespace

CMsg::CMsg(CWnd* parent) : CCustomSkinDialog(IDD, kSkinSize, kSkinStyle, parent) {
    registerTemplate();
    openBoxes().push_back(this);
}

CMsg::~CMsg() {
    auto& boxes = openBoxes();
    boxes.erase(std::remove(boxes.begin(), boxes.end(), this), boxes.end());
}

CMsg* CMsg::GetActive() {
    const auto& boxes = openBoxes();
    for (auto it = boxes.rbegin(); it != boxes.rend(); ++it)
        if ((*it)->m_hWnd && ::IsWindow((*it)->m_hWnd)) return *it;
    return nullptr;
}

void CMsg::CloseActive() {
    if (CMsg* box = GetActive()) box->SendMessage(WM_CLOSE, 0, 0);
}

void CMsg::DoDataExchange(CDataExchange* pDX) {
    CCustomSkinDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_BROWSER, m_Browser);
}

BOOL CMsg::OnInitDialog() {
    CCustomSkinDialog::OnInitDialog();
    ModifyStyle(0, WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
    CreateButtons();
    Layout();
    BuildBody();
    // The keys (Escape) go to the box, whichever window had the focus.
    SetFocus();
    return FALSE;
}

// A subclassing failure ends the program with the condition's text and the
// line of the failed check. The four checks below stay on lines 131 to 134
// of this file, the lines the assertion reports name for them: code added
// above them must keep them there.
#define MSG_REQUIRE(ok, condition)                                                                                  \
    do {                                                                                                            \
        if (!CheckAssertion(ok, "Assertion condition (" condition ") failed in the file \"" __FILE__ "\" at line ", \
                            __LINE__))                                                                              \
            ExitProcess(static_cast<UINT>(-1));                                                                     \
    } while (false)

// Attaches the template's four buttons, then adds the set that the flags'
// low byte names, in the order of the table: the standard sets by dictionary
// key, the custom sets by their captions and key flags. The set goes to the
// skin buttons from the left; the others stay hidden.
void CMsg::CreateButtons() {
    MSG_REQUIRE(m_btnButton1.SubclassDlgItem(IDC_BTN_1, this), "m_btnButton1.SubclassDlgItem( IDC_BTN_1, this )");
    MSG_REQUIRE(m_btnButton2.SubclassDlgItem(IDC_BTN_2, this), "m_btnButton2.SubclassDlgItem( IDC_BTN_2, this )");
    MSG_REQUIRE(m_btnButton3.SubclassDlgItem(IDC_BTN_3, this), "m_btnButton3.SubclassDlgItem( IDC_BTN_3, this )");
    MSG_REQUIRE(m_btnButton4.SubclassDlgItem(IDC_BTN_4, this), "m_btnButton4.SubclassDlgItem( IDC_BTN_4, this )");
    switch (m_Params.flags & MSG_BUTTONS_MASK) {
        case MSG_BUTTONS_OK:
            AddButton(u"OkButton", MSG_RESULT_FIRST, true);
            break;
        case MSG_BUTTONS_OKCANCEL:
            AddButton(u"OkButton", MSG_RESULT_FIRST, true);
            AddButton(u"CancelButton", MSG_RESULT_SECOND, true);
            break;
        case MSG_BUTTONS_YESNO:
            AddButton(u"YesButton", MSG_RESULT_FIRST, true);
            AddButton(u"NoButton", MSG_RESULT_SECOND, true);
            break;
        case MSG_BUTTONS_RETRYCANCEL:
            AddButton(u"RetryButton", MSG_RESULT_FIRST, true);
            AddButton(u"CancelButton", MSG_RESULT_SECOND, true);
            break;
        case MSG_BUTTONS_RETRYSKIPABORT:
            AddButton(u"RetryButton", MSG_RESULT_FIRST, true);
            AddButton(u"SkipButton", MSG_RESULT_SECOND, true);
            AddButton(u"AbortButton", MSG_RESULT_THIRD, true);
            break;
        case MSG_BUTTONS_OVERWRITE:
            AddButton(u"OverwriteButton", MSG_RESULT_FIRST, true);
            AddButton(u"SkipButton", MSG_RESULT_SECOND, true);
            AddButton(u"OverwriteAllButton", MSG_RESULT_OVERWRITEALL, true);
            AddButton(u"SkipAllButton", MSG_RESULT_SKIPALL, true);
            break;
        case MSG_BUTTONS_CUSTOM3:
            AddButton(m_Params.captions[0], MSG_RESULT_FIRST, m_Params.captionIsKey[0]);
            AddButton(m_Params.captions[1], MSG_RESULT_SECOND, m_Params.captionIsKey[1]);
            AddButton(m_Params.captions[2], MSG_RESULT_THIRD, m_Params.captionIsKey[2]);
            break;
        case MSG_BUTTONS_CUSTOM2:
            AddButton(m_Params.captions[0], MSG_RESULT_FIRST, m_Params.captionIsKey[0]);
            AddButton(m_Params.captions[1], MSG_RESULT_SECOND, m_Params.captionIsKey[1]);
            break;
        default:
            break;
    }
    PlaceButtons();
    ArrangeButtons();
}

void CMsg::AddButton(const CString& caption, int result, bool isKey) {
    MsgButton button;
    button.result = result;
    if (!isKey || !CLangDictionary::Instance().FindControlInfo(caption, button.caption)) {
        button.caption.text = caption;
        button.caption.noSize = true;
    }
    m_Buttons.push_back(button);
}

void CMsg::PlaceButtons() {
    PrettyUI::Controls::CSkinButton* const skins[] = {&m_btnButton1, &m_btnButton2, &m_btnButton3, &m_btnButton4};
    for (size_t i = 0; i < m_Buttons.size() && i < std::size(skins); ++i) {
        MsgButton& entry = m_Buttons[i];
        entry.button = skins[i];
        entry.button->SetWindowText(entry.caption.text);
        if (!entry.caption.noSize) ResizeControl(entry.button, CSize(entry.caption.cx, entry.caption.cy));
        entry.button->ShowWindow(SW_SHOW);
    }
}

void CMsg::ArrangeButtons() {
    PrettyUI::Helpers::CWindowAligner aligner(this, 0, kButtonSpacing);
    for (const MsgButton& entry : m_Buttons)
        if (entry.button) aligner.m_windows.push_back(entry.button);
    aligner.Align(GetAreaRect(3), kButtonAlignment);
}

void CMsg::Layout() {
    const CRect area = GetAreaRect(1);
    m_Browser.SetWindowPos(nullptr, area.left + 1, area.top + 6, area.Width() - 2, area.Height() - 12,
                           SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    m_Browser.ShowWindow(SW_SHOW);
}

void CMsg::BuildBody() {
    m_Browser.SetHTML(MessagePage(m_Params), 0);
}

bool CMsg::GetCaptionButtons(std::vector<CaptionButton>& list) {
    list.clear();
    list.push_back(CaptionButton{CRect(459, 56, 474, 71), FALSE, IDCANCEL});
    return true;
}

CString CMsg::GetTitle() {
    CString title;
    return CLangDictionary::TryTranslate(u"MainWindowName", title) ? title : CString();
}

void CMsg::PressButton(size_t index) {
    if (index < m_Buttons.size()) EndDialog(m_Buttons[index].result);
}

BOOL CMsg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) != BN_CLICKED) return CCustomSkinDialog::OnCommand(wParam, lParam);
    switch (LOWORD(wParam)) {
        case IDC_BTN_1:
            PressButton(0);
            return TRUE;
        case IDC_BTN_2:
            PressButton(1);
            return TRUE;
        case IDC_BTN_3:
            PressButton(2);
            return TRUE;
        case IDC_BTN_4:
            PressButton(3);
            return TRUE;
        // Return has no default button to press here: the box ends only by
        // its buttons, its close box, Escape, the exit event and CloseActive.
        case IDOK:
            return TRUE;
        default:
            return CCustomSkinDialog::OnCommand(wParam, lParam);
    }
}

BOOL CMsg::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    switch (message) {
        case WM_PAINT: {
            // The skin comes with the erase, the content from the children.
            CPaintDC dc(this);
            *result = 0;
            return TRUE;
        }
        case WM_DEVICECHANGE:
            if (m_bCloseOnDeviceArrival && wParam == DBT_DEVICEARRIVAL) PressButton(0);
            break;
        default:
            break;
    }
    return CCustomSkinDialog::OnWndMsg(message, wParam, lParam, result);
}

platform::MessageBoxRequest MessageBoxRequestFor(const MsgParams& params, CWnd* parent) {
    platform::MessageBoxRequest request;
    if (params.textIsKey) request.key = params.text;
    request.text = plainText(params);
    request.argument = params.argument;
    request.style = static_cast<UINT>(params.flags);
    request.customCaptions = params.captions;
    request.customCaptionIsKey = params.captionIsKey;
    request.owner = parent ? parent->m_hWnd : nullptr;
    return request;
}

MsgParams MsgParamsFor(const platform::MessageBoxRequest& request) {
    MsgParams params;
    params.textIsKey = !request.key.IsEmpty();
    // A literal text is shown as it stands: its argument is already in it.
    params.text = params.textIsKey ? request.key : request.text;
    if (params.textIsKey) params.argument = request.argument;
    params.flags = static_cast<int>(request.style);
    params.captions = request.customCaptions;
    params.captionIsKey = request.customCaptionIsKey;
    return params;
}

CString EscapeHtml(const CString& text) {
    CString escaped;
    for (int i = 0; i < text.GetLength(); ++i) {
        const char16_t c = text[i];
        switch (c) {
            case u'&':
                escaped += u"&amp;";
                break;
            case u'<':
                escaped += u"&lt;";
                break;
            case u'>':
                escaped += u"&gt;";
                break;
            case u'"':
                escaped += u"&quot;";
                break;
            case u'\'':
                escaped += u"&#39;";
                break;
            case u'\r':
                // "\r\n" is one line break.
                if (i + 1 < text.GetLength() && text[i + 1] == u'\n') ++i;
                escaped += u"<br>";
                break;
            case u'\n':
                escaped += u"<br>";
                break;
            default:
                escaped += c;
                break;
        }
    }
    return escaped;
}

CString MessagePage(const MsgParams& params) {
    const CString picture = EscapeHtml(FormatString(u"res://%s/PNG/%d", getModulePath(), iconId(params.flags)));
    return FormatString(
        CString(u"<table style='WIDTH:100%%;HEIGHT:100%%;'><tr><td style='WIDTH: 56pt;' valign='top'>") +
            u"<img src='%s'></td><td valign='top' style='FONT-SIZE: 8pt; FONT-FAMILY: Tahoma'>%s</td></tr></table>",
        picture, pageText(params));
}

int RunMessageBox(const MsgParams& params, CWnd* parent) {
    return platform::showMessageBox(MessageBoxRequestFor(params, parent));
}

int ShowMessage(const CString& text, const CString& argument, int flags, bool textIsKey, CWnd* parent) {
    MsgParams params;
    params.text = text;
    params.argument = argument;
    params.flags = flags;
    params.textIsKey = textIsKey;
    return RunMessageBox(params, parent);
}

}  // namespace dialogs
