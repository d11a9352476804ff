#pragma once
// Ticks the mail folders that a mail item covers: Outlook's (mode 0, item
// path "///O/" followed by "|" and a folder name per folder) or those of
// Outlook Express / Windows Mail (mode 1, "///E/" followed by the joined text
// forms of the folder paths). The folders come from the mail client, or from
// a given item path when the restore view offers what a stored item holds.
#include <vector>

#include "outlook/OutlookData.h"
#include "prettyui/SkinButton.h"
#include "prettyui/SkinListCtrl.h"
#include "prettyui/dialogs/CustomSkinDialog.h"

namespace dialogs {

class COutlookFoldersDlg : public CCustomSkinDialog {
public:
    static constexpr UINT IDD = 4143;
    static constexpr UINT IDC_FOLDERS = 4144;

    // The folder list: a grey panel with rows shaded by their height in it.
    class CFoldersList : public CSkinListCtrl {
    public:
        void DrawBackground(CDC* dc, const CRect& rect) override;
        COLORREF GetRowColor(int row, int top) override;
        // The grey of a row whose top lies `top` pixels into a client area
        // `height` high: darker even rows, lighter odd ones.
        static COLORREF RowColor(int row, int top, int height);
        // The decoration that runs the header on over the scroll bar, into
        // `dc` of `parent`'s client area; nothing while the bar is hidden.
        void DrawFrame(CWnd* parent, CDC* dc);
        int ScrollBarWidth() const { return m_VScroll.GetWidth(); }
    };

    explicit COutlookFoldersDlg(CWnd* parent = nullptr);

    // Reads the Outlook folders when mode 0 has no given list (nothing is
    // read otherwise). A failure is shown, without a parent, and gives false:
    // the caller then does not open the dialog.
    bool InitFoldersData();

    // Set by the caller before InitFoldersData.
    int m_nMode = 1;
    bool m_bUseGivenList = false;
    // In: the item path whose folders are offered with m_bUseGivenList; out:
    // the chosen item path after OK.
    CString m_strList;
    // The item path whose folders start ticked.
    CString m_strSelection;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    CString GetTitle() override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    void Layout();
    void FillList();
    void FillOutlookFolders();
    void FillMailStoreFolders();
    void AddRow(const CString& text, const CString& value);
    void TickRow(int row);
    bool IsTicked(int row) const;

    // The stored value of each row, in row order.
    std::vector<CString> m_values;
    CFoldersList m_list;
    std::vector<OutlookFolderRef> m_outlookFolders;
    PrettyUI::Controls::CSkinButton m_btnOk;
    PrettyUI::Controls::CSkinButton m_btnCancel;
};

}  // namespace dialogs
