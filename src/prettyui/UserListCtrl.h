#pragma once
// The list of a storage's users: striped rows without check boxes, the user's
// number and name as text and two columns of marks chosen by the row's item
// data (non-zero: the marks that are on). Its header is hidden.
#include "prettyui/DIBSet.h"
#include "prettyui/SkinListCtrlEx.h"

namespace PrettyUI {

class CUserListCtrl : public CSkinListCtrlEx {
public:
    CUserListCtrl();

    void DrawRow(NMLVCUSTOMDRAW* draw) override;

protected:
    void PreSubclassWindow() override;

private:
    // The mark a column of icons shows for the row's item data.
    static int MarkOf(int column, uintptr_t data);

    CDIBSet m_Images;
    CFont m_Font;
};

}  // namespace PrettyUI
