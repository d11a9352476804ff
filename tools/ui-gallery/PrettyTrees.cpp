#include "PrettyTrees.h"

#include <map>
#include <string>

#include "GalleryWindows.h"
#include "platform_gui/resources/Resources.h"
#include "prettyui/Pretty2CheckTreeCtrl.h"

namespace {

using PrettyUI::CPretty2CheckTreeCtrl;

// The tree owns its icons: the owner of a real tree would.
class GalleryCheckTree : public CPretty2CheckTreeCtrl {
public:
    CImageList icons;
};

struct Row {
    int level;
    const char16_t* text;
    int icon;
    int box;
};

// Boxes are set as an owner fills the tree (no box, or unchecked); the ticks
// are then given through the tree, so the partial boxes are its own.
const Row kRows[] = {
    {0, u"Items to back up", 0, CPretty2CheckTreeCtrl::kNoBox},
    {1, u"My Documents", 1, CPretty2CheckTreeCtrl::kUnchecked},
    {2, u"Letters", 1, CPretty2CheckTreeCtrl::kUnchecked},
    {2, u"Photos", 1, CPretty2CheckTreeCtrl::kUnchecked},
    {3, u"Holidays 2025 in the mountains, every picture", 1, CPretty2CheckTreeCtrl::kUnchecked},
    {2, u"Projects", 1, CPretty2CheckTreeCtrl::kUnchecked},
    {1, u"Desktop", 1, CPretty2CheckTreeCtrl::kUnchecked},
    {1, u"Outlook Express", 2, CPretty2CheckTreeCtrl::kUnchecked},
    {2, u"Inbox", 3, CPretty2CheckTreeCtrl::kUnchecked},
    {2, u"Sent Items", 3, CPretty2CheckTreeCtrl::kUnchecked},
    {2, u"Drafts", 3, CPretty2CheckTreeCtrl::kUnchecked},
    {1, u"My Computer", 0, CPretty2CheckTreeCtrl::kNoBox},
    {2, u"Local Disk (C:)", 1, CPretty2CheckTreeCtrl::kUnchecked},
    {3, u"Music", 1, CPretty2CheckTreeCtrl::kUnchecked},
    {3, u"Videos", 1, CPretty2CheckTreeCtrl::kUnchecked},
};

}  // namespace

std::vector<std::unique_ptr<CWnd>> prettyCheckTree() {
    std::vector<std::unique_ptr<CWnd>> windows;
    auto pane = std::make_unique<PaneWnd>();
    pane->CreateEx(0, nullptr, u"Pretty check tree", WS_POPUP, CRect(40, 40, 300, 290), nullptr, 0);
    auto tree = std::make_unique<GalleryCheckTree>();
    tree->Create(WS_CHILD | WS_VISIBLE | TVS_SHOWSELALWAYS, CRect(0, 0, 0, 0), pane.get(), 1);
    tree->icons.Create(16, 16, ILC_COLOR32 | ILC_MASK, 4, 4);
    for (const UINT id : {230u, 4105u, 4106u, 4108u})
        tree->icons.Add(LoadIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(id)));
    tree->SetImageList(&tree->icons, TVSIL_NORMAL);
    tree->SetIncludeUncheckable(true);
    std::map<std::u16string, HTREEITEM> items;
    HTREEITEM parents[4] = {TVI_ROOT, nullptr, nullptr, nullptr};
    for (const Row& row : kRows) {
        const HTREEITEM item = tree->InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_STATE, row.text,
                                                row.icon, row.icon, INDEXTOSTATEIMAGEMASK(static_cast<UINT>(row.box)),
                                                TVIS_STATEIMAGEMASK, 0, parents[row.level], TVI_LAST);
        items[row.text] = item;
        if (row.level < 3) parents[row.level + 1] = item;
    }
    tree->m_hExcludedItem = items[u"My Computer"];
    tree->m_hMailRoot2 = items[u"Outlook Express"];
    for (const char16_t* ticked : {u"Letters", u"Desktop", u"Inbox", u"Drafts", u"Music"}) {
        const int check = CPretty2CheckTreeCtrl::kCheck;
        tree->UpdateItemCheck(items[ticked], &check);
    }
    for (const auto& [text, item] : items) tree->Expand(item, TVE_EXPAND);
    tree->MoveWithScrollBars(CRect(10, 10, 250, 240));
    tree->SelectItem(items[u"Photos"]);
    tree->SendMessage(WM_VSCROLL, SB_LINEDOWN);
    pane->ShowWindow(SW_SHOWNA);
    tree->UpdateScrollBars();
    windows.push_back(std::move(pane));
    windows.push_back(std::move(tree));
    return windows;
}
