/*
 * Runs the backup-job wizard window. The constructor registers its dialog template once;
 * OnInitDialog then binds the five controls, skins the buttons, gives the pager one entry per
 * step, creates three fonts and one page per step, all pointing at the shared m_Data, and any
 * failure ends the dialog with kClosed. Previous and Next go through GoToStep to the pager, whose
 * own notice (WM_WIZARD_PAGER) lands in SwitchToPage, which refuses a forward move the current
 * page does not allow. Finishing makes every page store its data in step order, and painting
 * writes the current page's titles and the caption over the PNG background.
 */
#include "application/wizard/WizardBase.h"

#include "application/program/Help.h"
#include "platform/messages/MessageBoxService.h"
#include "platform_gui/gdi/Region.h"
#include "platform_gui/ui/DialogTemplate.h"
#include "platform_gui/ui/PaintDC.h"
#include "prettyui/BorrowedDC.h"
#include "prettyui/DlgItemBinder.h"
#include "prettyui/ToolkitMessages.h"
#include "xml/LangDictionary.h"

namespace Wizard {

namespace {

constexpr int kWidth = 600;
constexpr int kHeight = 400;
// 44 pixels square, the size of the help and close items in the template; the rounding ellipse is
// as wide and as high, so the region is a circle.
constexpr int kRoundButton = 44;
// The arrow buttons in their box at the bottom right.
constexpr int kPreviousLeft = 507;
// With kArrowTop, kArrowWidth and kArrowHeight these give the same rectangles the template uses
// for the arrows, 507..542 and 545..580 by 340..369.
constexpr int kNextLeft = 545;
constexpr int kArrowTop = 340;
constexpr int kArrowWidth = 35;
constexpr int kArrowHeight = 29;
// The band OnPaint writes the titles into (y 24 to 54) and the area holding the caption at (153,
// 355); SwitchToPage invalidates both so a new page's titles replace the old ones.
constexpr RECT kTitleArea{0, 0, 455, 70};
constexpr RECT kCaptionArea{150, 330, 400, 380};

// The template only has to make the items; OnInitDialog places the pager and
// the arrows where they belong. The round buttons sit below the pager.
void registerTemplate() {
    using platform::gui::DialogItem;
    // A function-local static runs the lambda on the first construction only, so later wizards
    // reuse the registered template; the language makes that first initialization happen once even
    // across threads.
    static const bool registered = [] {
        constexpr DWORD button = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_BITMAP;
        platform::gui::registerDialogTemplate(platform::gui::DialogTemplate{
            CWizardBase::IDD,
            {kWidth, kHeight},
            WS_POPUP,
            {DialogItem{CWizardBase::IDC_PREVIOUS, WC_BUTTON, {507, 340, 542, 369}, button, 0, u""},
             DialogItem{CWizardBase::IDC_NEXT, WC_BUTTON, {545, 340, 580, 369}, button, 0, u""},
             DialogItem{CWizardBase::IDC_PAGER, AFX_WND_CLASS, {13, 79, 148, 322}, WS_VISIBLE, 0, u""},
             DialogItem{CWizardBase::IDC_HELP, WC_BUTTON, {24, 338, 68, 382}, button, 0, u""},
             DialogItem{CWizardBase::IDC_CLOSE, WC_BUTTON, {80, 338, 124, 382}, button, 0, u""}}});
        return true;
    }();
    (void)registered;
}

// A control entry's text, else the key's message text.
CString controlText(const CString& key) {
    LangMessage info;
    // A control entry, looked up with FindControlInfo, which fills info, wins over the plain
    // message translation of the same key.
    return CLangDictionary::Instance().FindControlInfo(key, info) ? info.text : CLangDictionary::Translate(key);
}

void makeRound(CWnd& button) {
    // SetWindowRgn takes the region over on success, so it is not freed here; TRUE redraws the
    // button at once.
    button.SetWindowRgn(::CreateRoundRectRgn(0, 0, kRoundButton, kRoundButton, kRoundButton, kRoundButton), TRUE);
}

bool createFont(CFont& font, int height, int weight, const char16_t* face) {
    // A negative height asks the font mapper for that character height in logical units rather
    // than the cell height; true only when the font object was made.
    return font.CreateFont(-height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, PROOF_QUALITY, DEFAULT_PITCH, face) != FALSE;
}

}  // namespace

CWizardBase::CWizardBase(CWnd* parent)
    : CDialog(IDD, parent), CBackground(IDB_BACKGROUND, PrettyUI::CDIB::SIT_PNG) {
    registerTemplate();
}

CWizardBase::~CWizardBase() = default;

// The copy is moved in before DoModal because OnInitDialog, run inside DoModal, hands m_Data's
// address to every page; DoModal's result becomes Run's answer.
int CWizardBase::Run(WizardData data) {
    m_Data = std::move(data);
    return static_cast<int>(DoModal());
}

BOOL CWizardBase::OnInitDialog() {
    CDialog::OnInitDialog();
    // Sizes the window to 600 by 400 without moving it, whatever size the template yields.
    SetWindowPos(nullptr, 0, 0, kWidth, kHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // On any setup failure the dialog ends at once with kClosed, so Run returns -1.
    if (!SetUp()) {
        EndDialog(kClosed);
        return FALSE;
    }
    return TRUE;
}

bool CWizardBase::SetUp() {
    PrettyUI::Helpers::CDlgItemBinder binder;
    binder.Add(IDC_PAGER, &m_Pager, CString());
    binder.Add(IDC_HELP, &m_btnHelp, CString());
    binder.Add(IDC_CLOSE, &m_btnClose, CString());
    binder.Add(IDC_PREVIOUS, &m_btnPrevious, CString());
    binder.Add(IDC_NEXT, &m_btnNext, CString());
    // If any template item cannot be bound to its member control, setup fails before anything is
    // skinned.
    if (!binder.Bind(this)) return false;
    SetUpButtons();
    m_Caption = controlText(u"WizardModeCaption");
    SetUpPager();
    // Fonts come before the pages, and either failing fails SetUp; m_Pages[0] below exists because
    // CreatePages succeeded for all kStepCount steps.
    if (!CreateFonts() || !CreatePages()) return false;
    m_Pages[0]->ShowWindow(SW_SHOW);
    UpdateButtons();
    return true;
}

void CWizardBase::SetUpButtons() {
    const auto png = PrettyUI::CDIB::SIT_PNG;
    // The round buttons take four image ids, the arrows three (their second and third the same),
    // all PNG resources.
    m_btnHelp.SetImages(5004, 5006, 5005, 5007, png);
    makeRound(m_btnHelp);
    m_btnClose.SetImages(5000, 5002, 5001, 5003, png);
    makeRound(m_btnClose);
    m_btnNext.SetImages(4392, 4393, 4393, png);
    // Both arrows get fixed places here; UpdateButtons then shifts Next when Back is hidden.
    m_btnNext.MoveWindow(kNextLeft, kArrowTop, kArrowWidth, kArrowHeight);
    m_btnPrevious.SetImages(4394, 4395, 4395, png);
    m_btnPrevious.MoveWindow(kPreviousLeft, kArrowTop, kArrowWidth, kArrowHeight);
    // The window system shows these texts itself: the layer has no tool-tip
    // control to relay the mouse to.
    platform::gui::setToolTip(m_btnHelp, controlText(u"HelpBtn"));
    platform::gui::setToolTip(m_btnClose, CLangDictionary::Translate(u"MsgWizardCloseButtonHint"));
}

void CWizardBase::SetUpPager() {
    const CString caption = controlText(u"StepButton");
    // One image pair per step; the array's bound, kStepCount, makes an extra pair a compile error.
    const std::vector<UINT> images[kStepCount] = {{4386, 4387}, {4388, 4391}, {4389, 4390}};
    for (const std::vector<UINT>& pair : images) {
        CRgn region;
        // Each entry gets its own 125 by 80 region, made anew on every pass.
        region.CreateRectRgn(0, 0, 125, 80);
        m_Pager.AddPage(caption, pair, region);
    }
    // The same rectangle as the template's pager item, 13..148 by 79..322.
    m_Pager.MoveWindow(13, 79, 135, 243);
    m_Pager.SetCurPage(0);
}

bool CWizardBase::CreateFonts() {
    // The && chain stops at the first font that cannot be made, leaving the later ones uncreated.
    return createFont(m_TitleFont, 24, 400, u"Arial") && createFont(m_SubtitleFont, 11, 400, u"Tahoma") &&
           createFont(m_CaptionFont, 18, 700, u"Arial");
}

bool CWizardBase::CreatePages() {
    for (int step = 0; step < kStepCount; ++step) {
        // A null page fails setup.
        std::unique_ptr<CWizardPageBase> page = MakePage(step);
        if (!page) return false;
        // Every page holds a pointer to the one m_Data, so what a page stores is what later pages
        // load and what GetData returns.
        page->SetData(&m_Data);
        // The page is owned by m_Pages before Create, so a page whose Create fails is still
        // destroyed with the wizard.
        m_Pages.push_back(std::move(page));
        CWizardPageBase& made = *m_Pages.back();
        if (!made.Create(made.GetTemplateId(), this)) return false;
        // Pages sit at (140, 90), 440 by 230, right of the pager and below the title band.
        made.SetWindowPos(nullptr, 140, 90, 440, 230, SWP_NOZORDER | SWP_NOACTIVATE);
        if (step != 0) made.ShowWindow(SW_HIDE);
    }
    return true;
}

void CWizardBase::SwitchToPage(int n) {
    // Staying on the same page and out-of-range steps are ignored.
    if (n == m_CurPage || n < 0 || n >= static_cast<int>(m_Pages.size())) return;
    // Only forward moves ask the current page; going back is always allowed. A jump from step 0 to
    // step 2 asks page 0 alone, not page 1.
    if (n > m_CurPage && !m_Pages[m_CurPage]->AllowsNextStep()) {
        // The pager already highlights `n`: back to the page that stays.
        m_Pager.SetCurPage(m_CurPage);
        return;
    }
    m_Pages[m_CurPage]->ShowWindow(SW_HIDE);
    m_CurPage = n;
    m_Pages[n]->ShowWindow(SW_SHOW);
    // LoadData refreshes the page from the shared record, which other pages may have changed since
    // it was last shown.
    m_Pages[n]->LoadData();
    // The wizard, not the page, draws the titles and the caption, so their areas must be repainted
    // here.
    InvalidateRect(&kTitleArea, TRUE);
    InvalidateRect(&kCaptionArea, TRUE);
    UpdateButtons();
}

void CWizardBase::GoToStep(int n) {
    // The pager tells of a change itself. After a refused finish it may
    // already highlight `n` while another page shows; then nothing would.
    if (m_Pager.SetCurPage(n) == n) SwitchToPage(n);
}

void CWizardBase::UpdateButtons() {
    const bool first = m_CurPage == 0;
    // Alone in the arrows' box, Next stands in its middle rather than
    // beside the gap of the hidden Back.
    const int nextLeft = first ? (kPreviousLeft + kNextLeft) / 2 : kNextLeft;
    // With Back hidden, Next goes to (507 + 545) / 2 = 526; SWP_NOSIZE keeps its 35 by 29.
    m_btnNext.SetWindowPos(nullptr, nextLeft, kArrowTop, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    m_btnNext.ShowWindow(SW_SHOW);
    m_btnPrevious.ShowWindow(first ? SW_HIDE : SW_SHOW);
}

void CWizardBase::OnOK() {
    // The first page that refuses stops the loop, so later pages are not asked to store, and the
    // wizard shows the refusing page.
    for (int n = 0; n < static_cast<int>(m_Pages.size()); ++n) {
        if (!m_Pages[n]->StoreData()) {
            SwitchToPage(n);
            return;
        }
    }
    // IDOK is 1, which Run returns as finished.
    EndDialog(IDOK);
}

BOOL CWizardBase::OnCommand(WPARAM wParam, LPARAM lParam) {
    switch (LOWORD(wParam)) {
        case IDC_PREVIOUS:
            // On the first step Previous does nothing.
            if (m_CurPage > 0) GoToStep(m_CurPage - 1);
            return TRUE;
        case IDC_NEXT:
            // On the last step Next finishes instead, the same path as Enter.
            if (m_CurPage < kStepCount - 1)
                GoToStep(m_CurPage + 1);
            else
                OnOK();
            return TRUE;
        case IDC_HELP:
            application::ShowHelp();
            return TRUE;
        case IDC_CLOSE:
            EndDialog(kClosed);
            return TRUE;
        default:
            return CDialog::OnCommand(wParam, lParam);
    }
}

void CWizardBase::OnPaint() {
    CPaintDC dc(this);
    CString big;
    CString small;
    // CPaintDC is made before the check so the paint cycle ends even when nothing is drawn;
    // nothing is drawn before the pages exist (m_CurPage 0 with no pages) or when the current page
    // gives no titles.
    if (m_CurPage >= static_cast<int>(m_Pages.size()) || !m_Pages[m_CurPage]->GetTitles(big, small)) return;
    dc.SetBkMode(TRANSPARENT);
    CFont* previous = dc.SelectObject(&m_TitleFont);
    dc.SetTextColor(RGB(0, 0, 0));
    // The black text one pixel down and right, then the light grey on top, gives the big title a
    // shadow.
    dc.TextOut(24, 25, big);
    dc.SetTextColor(RGB(230, 230, 230));
    dc.TextOut(23, 24, big);
    dc.SelectObject(&m_SubtitleFont);
    dc.SetTextColor(RGB(255, 255, 255));
    dc.TextOut(25, 54, small);
    dc.SelectObject(&m_CaptionFont);
    dc.SetTextColor(RGB(200, 209, 225));
    dc.TextOut(153, 355, m_Caption);
    // The device context's own font is put back before it is released.
    dc.SelectObject(previous);
}

BOOL CWizardBase::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    switch (message) {
        case WM_ERASEBKGND: {
            // The background is painted into the HDC that WM_ERASEBKGND carries in wParam; when
            // DrawBackground fails, default erasing answers instead.
            PrettyUI::Helpers::BorrowedDC dc(reinterpret_cast<HDC>(wParam));
            *result = DrawBackground(&dc) ? 1 : Default();
            return TRUE;
        }
        case WM_PAINT:
            // Painting is handled here directly, and 0 tells the system the message was processed.
            OnPaint();
            *result = 0;
            return TRUE;
        // Only HTCLIENT becomes HTCAPTION; other hit codes pass unchanged.
        case WM_NCHITTEST: {
            // Any free spot drags the window.
            const LRESULT hit = Default();
            *result = hit == HTCLIENT ? HTCAPTION : hit;
            return TRUE;
        }
        // static_cast picks the CBackground base of this two-base class, so the answer is built
        // from the wizard's background.
        case PrettyUI::UWM_GET_BACKGROUND:
            *result = PrettyUI::Controls::AnswerGetBackground(static_cast<CBackground*>(this), lParam);
            return TRUE;
        case PrettyUI::WM_WIZARD_PAGER:
            // The pager's notice carries the chosen step in wParam.
            SwitchToPage(static_cast<int>(wParam));
            *result = 0;
            return TRUE;
        default:
            return CDialog::OnWndMsg(message, wParam, lParam, result);
    }
}

}  // namespace Wizard
