#pragma once
// The program's skinned message box: the message as a small HTML page with
// an icon picture beside it, and up to four skinned buttons captioned from
// the dictionary. Every box travels through the message-box service
// (ShowMessage, RunMessageBox), so a run without a user answers it the same
// way wherever it was asked; the skinned service then runs a CMsg.
#include <array>
#include <vector>

#include "platform/messages/MessageBoxService.h"
#include "platform/text/CString.h"
#include "prettyui/IECtrl.h"
#include "prettyui/SkinButton.h"
#include "prettyui/dialogs/CustomSkinDialog.h"
#include "xml/LangDictionary.h"

namespace dialogs {

// One box: the text or its dictionary key, the one format argument (empty:
// the text is not formatted), the flags (MSG_BUTTONS_* | MSG_ICON_*) and the
// captions of the custom sets 7 and 8, each a dictionary key when its flag
// says so.
struct MsgParams {
    CString text;
    CString argument;
    int flags = 0;
    bool textIsKey = false;
    std::array<CString, 3> captions;
    std::array<bool, 3> captionIsKey{};
};

// The icon pictures ("PNG", 56 x 56) of the flags' second byte 1 to 4.
inline constexpr int IID_MsgError = 4479;
inline constexpr int IID_MsgWarning = 4480;
inline constexpr int IID_MsgQuestion = 4484;
inline constexpr int IID_MsgSuccess = 4483;

// One button of a box: its caption's dictionary entry, the skin button that
// shows it (null until placed) and the result it gives.
struct MsgButton {
    LangMessage caption;
    PrettyUI::Controls::CSkinButton* button = nullptr;
    int result = 0;
};

// The page of the box: the icon picture beside the text. Texts that are not
// dictionary texts, and the argument, are escaped, so only the dictionary's
// own markup takes effect.
CString MessagePage(const MsgParams& params);
// `& < > " '` as entities and every line break as "<br>".
CString EscapeHtml(const CString& text);

class CMsg : public CCustomSkinDialog {
public:
    using DlgResult = int;

    static constexpr UINT IDD = 4120;
    static constexpr UINT IDC_BTN_1 = 4121;
    static constexpr UINT IDC_BTN_2 = 4122;
    static constexpr UINT IDC_BTN_3 = 4123;
    static constexpr UINT IDC_BTN_4 = 4481;
    static constexpr UINT IDC_BROWSER = 4124;

    explicit CMsg(CWnd* parent = nullptr);
    ~CMsg() override;
    CMsg(const CMsg&) = delete;
    CMsg& operator=(const CMsg&) = delete;

    // Before DoModal (or Create).
    void SetParams(const MsgParams& params) { m_Params = params; }
    // Whether a device arrival presses the first button; each request decides.
    void SetCloseOnDeviceArrival(bool close) { m_bCloseOnDeviceArrival = close; }

    // The topmost box still on screen; null when none is.
    static CMsg* GetActive();
    // Closes the topmost box on screen (result 2); nothing when none is.
    static void CloseActive();

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    bool GetCaptionButtons(std::vector<CaptionButton>& list) override;
    CString GetTitle() override;

    void CreateButtons();
    void AddButton(const CString& caption, int result, bool isKey);
    void PlaceButtons();
    void ArrangeButtons();
    void Layout();
    void BuildBody();

    PrettyUI::Controls::CSkinButton m_btnButton1;
    PrettyUI::Controls::CSkinButton m_btnButton2;
    PrettyUI::Controls::CSkinButton m_btnButton3;
    PrettyUI::Controls::CSkinButton m_btnButton4;
    PrettyUI::Controls::CIECtrl m_Browser;
    MsgParams m_Params;
    std::vector<MsgButton> m_Buttons;
    bool m_bCloseOnDeviceArrival = false;

private:
    // Ends the box with the result of its n-th button, when it has one.
    void PressButton(size_t index);
};

// Shows the box modally and returns the pressed button's result (2 for the
// close box, Escape, the exit event and CloseActive). `parent` may be null.
int ShowMessage(const CString& text, const CString& argument, int flags, bool textIsKey, CWnd* parent);
int RunMessageBox(const MsgParams& params, CWnd* parent);

// The request the service gets for a box, and the box a request describes.
platform::MessageBoxRequest MessageBoxRequestFor(const MsgParams& params, CWnd* parent);
MsgParams MsgParamsFor(const platform::MessageBoxRequest& request);

}  // namespace dialogs
