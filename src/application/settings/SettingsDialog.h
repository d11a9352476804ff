#pragma once
// The settings tab of the main window: a list of the five settings pages at
// its top and the chosen page below it. There is no OK or Apply step: every
// page writes each change into the current user's profile at once. The
// dialog owns the one background (the dialog gradient inside an etched
// frame) that the pages and their transparent controls draw from.
#include <map>

#include "application/mainwindow/SettingsPagesAccess.h"
#include "application/settings/PathSettings.h"
#include "application/settings/SettingsBackupAdvanced.h"
#include "application/settings/SettingsBackupGeneral.h"
#include "application/settings/SettingsChooseUser.h"
#include "application/settings/SettingsLanguageDlg.h"
#include "platform_gui/ui/CDialog.h"
#include "prettyui/Background.h"
#include "prettyui/ComboCtrl.h"

namespace dialogs {

class CSettingsDialog : public CDialog,
                        public PrettyUI::Controls::CBackground,
                        public IPathSettingsOwner,
                        public SettingsPagesAccess {
public:
    static constexpr UINT IDD = 4117;
    static constexpr UINT IDC_PAGE_COMBO = 4119;
    static constexpr UINT IDD_SETTINGS_PATH = CPathSettings::IDD;
    static constexpr UINT IDD_SETTINGS_CHOOSE_USER_ACCOUNT = CSettingsChooseUser::IDD;
    static constexpr UINT IDD_SETTINGS_BACKUP_GENERAL = CSettingsBackupGeneral::IDD;
    static constexpr UINT IDD_SETTINGS_BACKUP_ADVANCED = CSettingsBackupAdvanced::IDD;
    static constexpr UINT IDD_SETTINGS_LANGUAGE_DLG = CSettingsLanguageDlg::IDD;
    static constexpr COLORREF kFrameShadow = RGB(128, 128, 128);
    static constexpr COLORREF kFrameLight = RGB(255, 255, 255);

    explicit CSettingsDialog(CWnd* parent = nullptr);
    ~CSettingsDialog() override;

    // SW_SHOW or SW_HIDE of the page with that dialog id; another id names
    // no page.
    void ShowPage(int pageId, int show);
    // Hides the visible page and shows the one with that id; 0 leaves none
    // shown.
    void SelectPage(int pageId);
    // The page list anew from the dictionary, the stored page selected.
    void FillPageCombo();
    // After a change of language: the list, then every page's texts.
    void UpdateTexts();
    // The user picked an item of the page list.
    void OnPageComboSelChange();
    // The dialog id of the page shown while the dialog is; 0 or -1: none.
    int CurrentPage() const { return m_nCurrentPage; }

    // The destination page's requests.
    void ReloadGeneralPage() override;
    void MarkUserListOutdated() override;

    // The main window's calls.
    void ReloadPages() override;
    void SaveProcessOnlyNewFiles() override;
    void ShowFirstPage() override;
    void MarkBackupSizeOutdated() override;
    void SetLanguageListener(ILangSettingsEvents* listener) override;
    void UpdateEncryptionControls() override;
    void ShowStorageUsers(const std::vector<std::pair<CString, bool>>& users) override;

    // `rect` is in the client coordinates of a page: every page covers the
    // same rectangle. False while no background has been painted.
    bool CopyBackground(PrettyUI::CDIB* target, const CRect& rect) override;

    // The page list lies on the dialog itself and asks in the dialog's own
    // coordinates.
    class PageCombo : public PrettyUI::CComboCtrl {
    public:
        explicit PageCombo(CSettingsDialog& owner) : m_owner(owner) {}
        PrettyUI::Controls::IBackground* GetParentBackground() override;

    private:
        CSettingsDialog& m_owner;
    };

    PageCombo m_PageCombo{*this};
    CSettingsBackupGeneral m_BackupSettingsGeneral;
    CSettingsBackupAdvanced m_BackupSettingsAdvanced;
    CPathSettings m_PathSettings{this};
    CSettingsChooseUser m_ChooseUserAccountSettings;
    CSettingsLanguageDlg m_SettingsLanguage;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // Return and Escape belong to the main window.
    void OnOK() override {}
    void OnCancel() override {}
    // Paints the background of the whole client area into `dc`.
    virtual void PaintBackground(CDC* dc, const CRect& client);

private:
    // The background as the dialog's own children see it: in the dialog's
    // client coordinates.
    class OwnArea : public PrettyUI::Controls::IBackground {
    public:
        explicit OwnArea(CSettingsDialog& owner) : m_owner(owner) {}
        bool DrawBackground(CDC* dc) override { return m_owner.DrawBackground(dc); }
        IBackground* GetParentBackground() override { return nullptr; }
        CRect GetRectInParent() override { return CRect(0, 0, 0, 0); }
        bool CopyBackground(PrettyUI::CDIB* target, const CRect& rect) override {
            return m_owner.CBackground::CopyBackground(target, rect);
        }
        bool UpdateBackground() override { return true; }

    private:
        CSettingsDialog& m_owner;
    };

    CDialog* PageOf(int pageId);
    void OnSize(UINT type, int width, int height);
    BOOL OnEraseBkgnd(CDC* dc);
    // A new picture of `size`, painted; false when none could be made.
    bool RepaintBackground(CSize size);
    void Uninstall();

    OwnArea m_ownArea{*this};
    std::map<int, int> m_PageMap;
    int m_nCurrentPage = -1;
    bool m_bInitialized = false;
};

}  // namespace dialogs
