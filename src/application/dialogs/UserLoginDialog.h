#pragma once
// Asks for the password of a user profile: at start-up to set the first
// password (leaving without OK may end the program), and from the user
// accounts page to log on as another user of the storage, optionally with
// that account's login password, or to confirm a user's deletion. The dialog
// checks the password itself, against the local profile or, for a user who
// only has a storage, against the storage; on success it leaves that user's
// profile current, makes the user the storage user and claims the user's
// instance. A refused check puts the previous profile and storage user back.
#include <optional>
#include <utility>
#include <vector>

#include "platform/text/CString.h"
#include "prettyui/ComboCtrl.h"
#include "prettyui/IECtrl.h"
#include "prettyui/PrettyEdit.h"
#include "prettyui/SkinButton.h"
#include "prettyui/TransparentStatic.h"
#include "prettyui/dialogs/CustomSkinDialog.h"

namespace dialogs {

class CUserLoginDialog : public CCustomSkinDialog {
public:
    static constexpr UINT IDD = 4278;
    static constexpr UINT IDC_HINT = 4190;
    static constexpr UINT IDC_USER_LABEL = 4383;
    static constexpr UINT IDC_USER = 4291;
    static constexpr UINT IDC_PASSWORD_LABEL = 4381;
    static constexpr UINT IDC_PASSWORD = 4126;
    static constexpr UINT IDC_CONFIRM_LABEL = 4379;
    static constexpr UINT IDC_CONFIRM = 4376;
    static constexpr UINT IDC_WINDOWS_PASSWORD_LABEL = 4382;
    static constexpr UINT IDC_WINDOWS_PASSWORD = 4378;
    // A first password needs at least this many UTF-16 units.
    static constexpr int kMinPasswordLength = 6;

    explicit CUserLoginDialog(CWnd* parent = nullptr);
    // Wipes the passwords the caller has read.
    ~CUserLoginDialog() override;

    // The hint's page for a text.
    static CString HintHtml(const CString& text);

    // The entered password (out).
    CString password;
    // The user to preselect (in) and the user who logged on (out).
    CString userName;
    // False: the user cannot be chosen, and a local user's successful check
    // leaves the current profile alone.
    bool userSelectable = true;
    // Every way out without OK ends the process with status 0.
    bool exitOnCancel = false;
    // The hint when no first password is asked for.
    CString titleText;
    // Replaces the OK button's text when not empty.
    CString okCaption;
    // The login password of the chosen account may be asked for as well.
    bool windowsPasswordMode = false;
    // The entered login password (out).
    CString windowsPassword;
    // Confirms a deletion: no instance is claimed on OK.
    bool deleteMode = false;
    // The users offered (name, has a folder in the storage).
    std::vector<std::pair<CString, bool>> users;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    CString GetTitle() override;
    void OnCaptionButton(const CaptionButton& area, int x, int y) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    void SetupControls();
    void UpdateForUser();
    // Leaving without OK: the process ends with exitOnCancel, else IDCANCEL.
    void OnCancelOrClose();
    // Whether `secret` is `user`'s password; a storage that cannot be read
    // refuses it, after showing why.
    bool CheckLogin(const CString& user, const CString& secret);

    PrettyUI::Controls::CIECtrl m_Hint;
    PrettyUI::Controls::CTransparentStatic m_UserLabel;
    PrettyUI::CComboCtrl m_User;
    PrettyUI::Controls::CTransparentStatic m_PasswordLabel;
    PrettyUI::CPrettySEdit m_Password{4};
    PrettyUI::Controls::CTransparentStatic m_ConfirmLabel;
    PrettyUI::CPrettySEdit m_Confirm{4};
    PrettyUI::Controls::CTransparentStatic m_WindowsPasswordLabel;
    PrettyUI::CPrettySEdit m_WindowsPassword{4};
    PrettyUI::Controls::CSkinButton m_Ok;
    PrettyUI::Controls::CSkinButton m_Cancel;
    // The hint's page as last set.
    CString m_strHint;
    // Why the last check could not be made; empty when it was.
    CString m_strCheckError;

private:
    // What a refused check puts back.
    struct Previous {
        CString storageUser;
        CString profile;
    };

    void SetHint(const CString& text);
    void PlaceRows();
    void PlaceButtonsAndHint();
    void ShowRow(CWnd& label, CWnd& entry, bool show);
    CString ChosenUser() const;
    bool IsNewUser(const CString& user) const;
    bool SetFirstPassword(const CString& user, const CString& secret, const CString& confirmation);
    bool LogOn(const CString& user, const CString& secret, const CString& windowsSecret);
    bool WindowsPasswordAccepted(const CString& user, const CString& windowsSecret, const Previous& previous);
    static Previous Remember();
    // The previous storage user again, with that user's profile current (or,
    // without one, the profile that was current).
    static void Restore(const Previous& previous);
    bool StorageAccepts(const CString& user, const CString& secret);
};

// Asks for `user`'s password (and, in Windows-password mode, the account's
// login password) without letting the user be changed; true on OK, with the
// passwords copied out.
bool ShowUserLoginDialog(const CString& user, CString* password, bool deleteMode, bool windowsPasswordMode,
                         CString* windowsPassword);

}  // namespace dialogs
