#pragma once
// The skinned list of the backup and restore pages: while an operation runs,
// a row can show a progress bar in its third column. Bars are child windows
// over the rows; they follow their rows when the list scrolls or is resized
// and hide while their rows are off the page.
#include <map>
#include <memory>

#include "prettyui/PrettyProgressCtrl.h"
#include "prettyui/SkinListCtrl.h"

namespace PrettyUI {

class CProgressListCtrl : public CSkinListCtrl {
public:
    // One row's bar; destroying the entry destroys the bar's window.
    class CProgressEntry {
    public:
        CProgressEntry(int row, int column) : m_nRow(row), m_nColumn(column) {}
        virtual ~CProgressEntry();
        CProgressEntry(const CProgressEntry&) = delete;
        CProgressEntry& operator=(const CProgressEntry&) = delete;

        int m_nRow;
        int m_nColumn;
        CPrettyProgressCtrl m_Bar;
    };

    CProgressListCtrl() = default;
    ~CProgressListCtrl() override;

    // Gives the row a bar at 0 of 0 ... 100. A row the list does not have is
    // ignored; a row that has a bar keeps it.
    void ShowProgress(int row);
    bool HasProgressEntry(int row) const;
    // The row must have a bar; otherwise the process ends.
    void SetProgress(int row, int percent);
    // The row must have a bar; otherwise the process ends.
    void RemoveProgressEntry(int row);
    // Hides the bars still at 0 or below; they stay hidden while they do not
    // move, however the list scrolls, until the next ShowProgress.
    void HideUnstartedProgress();
    void RedrawList() override;

protected:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    static constexpr int kProgressColumn = 2;
    // Cell tops are this much above their bars.
    static constexpr int kBarInset = 3;

    void LayoutProgress();

    std::map<int, std::unique_ptr<CProgressEntry>> m_Entries;
    bool m_bUnstartedHidden = false;
};

}  // namespace PrettyUI
