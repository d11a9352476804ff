#pragma once
// The log page of the main window's tabs: one row per recorded backup or
// restore run of the current user, read from the history log each time the
// page is shown and dropped when it is hidden, so it never holds stale rows.
// A click on a column header sorts by it; a double click anywhere on a row
// opens the run's report. The columns are as wide as their texts, and share
// what room is left.
#include <memory>
#include <vector>

#include "platform_gui/ui/CDialog.h"
#include "prettyui/SkinListCtrlEx.h"

namespace dialogs {

class CLogViewDialog : public CDialog {
public:
    static constexpr UINT IDD = 4320;  // IDD_LOG_VIEW
    static constexpr UINT IDC_LOG_LIST = 4321;
    static constexpr int kColumnCount = 6;

    // The list of runs: rows shaded by their height in a grey ramp.
    class CLogList : public PrettyUI::CSkinListCtrlEx {
    public:
        void DrawBackground(CDC* dc, const CRect& rect) override;
        COLORREF GetRowColor(int row, int y);
        void DrawRow(NMLVCUSTOMDRAW* draw) override;
        // The grey of a row at `y` pixels into a client area `height` high:
        // darker even rows, lighter odd ones.
        static COLORREF RowColor(int row, int y, int height);
        int ScrollBarWidth() const { return m_VScroll.GetWidth(); }
    };

    // One run as a row shows it.
    struct LogRow {
        int id = 0;
        int64_t startTime = 0;  // seconds since 1970
        CString texts[kColumnCount];
    };

    CLogViewDialog();

    // After a language change: the column titles again.
    void UpdateColumnTexts();
    // Reads the history log into the list, newest run first.
    void Reload();
    // Drops every row.
    void FreeRows();

    bool m_sortAscending = false;
    CLogList m_LogList;

protected:
    BOOL OnInitDialog() override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    // Shows the report page modally in the browser-host dialog.
    virtual void OpenReport(const CString& path);

private:
    void AddRow(std::unique_ptr<LogRow> row, bool failed);
    void SortByColumn(int column);
    void MarkColumn(int column);
    void FitColumns();
    void OnDoubleClick(int row);
    void OnSize(int width, int height);

    std::vector<std::unique_ptr<LogRow>> m_rows;
};

}  // namespace dialogs
