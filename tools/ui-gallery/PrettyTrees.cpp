/*
 * Builds two check-tree windows on popup parents and hands both parent and tree to the caller.
 * prettyCheckTree fills a plain check tree from a fixed row table and then ticks items through the
 * tree, so its partial boxes come from the tree's own logic. itemsToBackupTree instead lets the
 * tree fill itself from the file system and a mail folder source. So it first makes a scratch home
 * folder and drive table, points environment variables at them and installs a fixed folder source,
 * all undone by the time the function returns.
 */
#include "PrettyTrees.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <map>
#include <optional>
#include <string>

#include "GalleryWindows.h"
#include "platform_gui/resources/Resources.h"
#include "prettyui/BitmapDC.h"
#include "prettyui/CheckTransparentTreeCtrl.h"
#include "prettyui/GradientBackground.h"
#include "prettyui/Pretty2CheckTreeCtrl.h"

namespace {

using PrettyUI::CPretty2CheckTreeCtrl;

// The tree owns its icons: the owner of a real tree would.
class GalleryCheckTree : public CPretty2CheckTreeCtrl {
public:
    // Image list for the tree; as a member it lives exactly as long as the tree that draws with
    // it.
    CImageList icons;
};

// One tree row: level is the depth below the root, 0 to 3; icon is an index into the image list;
// box is the state image index set at insert.
struct Row {
    int level;
    const char16_t* text;
    int icon;
    int box;
};

// Boxes are set as an owner fills the tree (no box, or unchecked); the ticks
// are then given through the tree, so the partial boxes are its own.
const Row kRows[] = {
    {0, u"Items to back up", kItemsIcon, CPretty2CheckTreeCtrl::kNoBox},
    {1, u"My Documents", kDocumentsIcon, CPretty2CheckTreeCtrl::kUnchecked},
    {2, u"Letters", kFolderIcon, CPretty2CheckTreeCtrl::kUnchecked},
    {2, u"Photos", kFolderIcon, CPretty2CheckTreeCtrl::kUnchecked},
    {3, u"Holidays 2025 in the mountains, every picture", kFolderIcon, CPretty2CheckTreeCtrl::kUnchecked},
    {2, u"Projects", kFolderIcon, CPretty2CheckTreeCtrl::kUnchecked},
    {1, u"Desktop", kDesktopIcon, CPretty2CheckTreeCtrl::kUnchecked},
    {1, u"Outlook Express", kMailStoreIcon, CPretty2CheckTreeCtrl::kUnchecked},
    {2, u"Inbox", kMailFolderIcon, CPretty2CheckTreeCtrl::kUnchecked},
    {2, u"Sent Items", kMailFolderIcon, CPretty2CheckTreeCtrl::kUnchecked},
    {2, u"Drafts", kMailFolderIcon, CPretty2CheckTreeCtrl::kUnchecked},
    {1, u"My Computer", kComputerIcon, CPretty2CheckTreeCtrl::kNoBox},
    {2, u"Local Disk (C:)", kDriveIcon, CPretty2CheckTreeCtrl::kUnchecked},
    {3, u"Music", kFolderIcon, CPretty2CheckTreeCtrl::kUnchecked},
    {3, u"Videos", kFolderIcon, CPretty2CheckTreeCtrl::kUnchecked},
};

}  // namespace

std::vector<std::unique_ptr<CWnd>> prettyCheckTree() {
    std::vector<std::unique_ptr<CWnd>> windows;
    auto pane = std::make_unique<PaneWnd>();
    pane->CreateEx(0, nullptr, u"Pretty check tree", WS_POPUP, CRect(40, 40, 300, 290), nullptr, 0);
    auto tree = std::make_unique<GalleryCheckTree>();
    tree->Create(WS_CHILD | WS_VISIBLE | TVS_SHOWSELALWAYS, CRect(0, 0, 0, 0), pane.get(), 1);
    // 16 px icons with masks, 9 slots at the start and room to grow by 4.
    tree->icons.Create(16, 16, ILC_COLOR32 | ILC_MASK, 9, 4);
    addItemIcons(tree->icons);
    tree->SetImageList(&tree->icons, TVSIL_NORMAL);
    tree->SetIncludeUncheckable(true);
    std::map<std::u16string, HTREEITEM> items;
    // parents[n] is the last inserted row of level n - 1, the parent for the next row at level n;
    // TVI_ROOT stands in for level 0.
    HTREEITEM parents[4] = {TVI_ROOT, nullptr, nullptr, nullptr};
    // Rows must come in depth-first order. Photos (level 2) becomes parents[3], so the holiday
    // folder after it goes under Photos; Projects (level 2) then goes back under parents[2], My
    // Documents. Level 3 rows set no parent, as there is no level 4.
    for (const Row& row : kRows) {
        // INDEXTOSTATEIMAGEMASK moves the box index into the state image bits, and
        // TVIS_STATEIMAGEMASK limits the state change to those bits.
        const HTREEITEM item = tree->InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_STATE, row.text,
                                                row.icon, row.icon, INDEXTOSTATEIMAGEMASK(static_cast<UINT>(row.box)),
                                                TVIS_STATEIMAGEMASK, 0, parents[row.level], TVI_LAST);
        // Keyed by text, so the lookups below rely on every row text being distinct, as it is in
        // kRows.
        items[row.text] = item;
        if (row.level < 3) parents[row.level + 1] = item;
    }
    tree->m_hExcludedItem = items[u"My Computer"];
    tree->m_hMailRoot2 = items[u"Outlook Express"];
    for (const char16_t* ticked : {u"Letters", u"Desktop", u"Inbox", u"Drafts", u"Music"}) {
        const int check = CPretty2CheckTreeCtrl::kCheck;
        // Each tick goes through the tree, as a user's would, rather than into the state bits.
        tree->UpdateItemCheck(items[ticked], &check);
    }
    // Expands every row; the map's alphabetical order does not matter because each item is
    // expanded on its own.
    for (const auto& [text, item] : items) tree->Expand(item, TVE_EXPAND);
    // The tree with its bars takes 240 x 230 px inside the 260 x 250 pane, 10 px in from each
    // edge.
    tree->MoveWithScrollBars(CRect(10, 10, 250, 240));
    tree->SelectItem(items[u"Photos"]);
    // Selected first, then scrolled one line down, which moves the view only when the rows
    // overflow the tree.
    tree->SendMessage(WM_VSCROLL, SB_LINEDOWN);
    pane->ShowWindow(SW_SHOWNA);
    // Updated after the pane is shown, with the tree at its final place and scroll position.
    tree->UpdateScrollBars();
    windows.push_back(std::move(pane));
    windows.push_back(std::move(tree));
    return windows;
}

namespace {

// 360 x 430 px popup at (40, 40); the page bitmap has the same size.
const CRect kPage(40, 40, 400, 470);

// A popup that owns a skinned page and gives it to its children.
class PageWnd : public BackgroundWnd {
public:
    PageWnd() : BackgroundWnd(kPage.Size()) {
        // Paints the panel once into the background bitmap, which the children copy from.
        PrettyUI::BitmapDC dc(nullptr, m_spBackgroundImage->GetHandle());
        PrettyUI::Helpers::IGradientBackground::DrawPanel(dc.GetDC(), 0, 0, kPage.Width(), kPage.Height());
    }
};

class GalleryMailFolders : public PrettyUI::Controls::MailFolderSource {
public:
    // Fixed Outlook folder names, with a subfolder written with a slash; the mail store gets no
    // folders.
    std::vector<CString> outlookFolders() override {
        return {u"Inbox", u"Inbox/Customers", u"Sent Items", u"Calendar", u"Contacts"};
    }
    std::vector<OutlookX::OEFolderPath> mailStoreFolders() override { return {}; }
};

// Sets environment variables for the scope and puts the old values back.
class ScopedVariables {
public:
    // Saves the old value, or the fact that there was none, before overwriting. name is kept as a
    // pointer, so it must outlive this object, as string literals do.
    void set(const char* name, const QByteArray& value) {
        saved_.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
        qputenv(name, value);
    }
    ~ScopedVariables() {
        // Reverse order: if HOME is set twice, its first saved value is restored last, which is
        // the value it had before the scope.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second)
                qputenv(it->first, *it->second);
            else
                qunsetenv(it->first);
        }
    }

private:
    std::vector<std::pair<const char*, std::optional<QByteArray>>> saved_;
};

// A home folder with Documents, Desktop and music, drive C on it and a data
// disk without label as D.
bool makeGalleryHome(const QTemporaryDir& folder, ScopedVariables& variables) {
    const QDir root(folder.path());
    for (const char* path : {"home/Documents/Letters", "home/Documents/Photos/Holidays", "home/Documents/Photos/Family",
                             "home/Documents/Projects", "home/Desktop", "home/Music", "home/Videos", "data"})
        root.mkpath(QString::fromLatin1(path));
    // Opening for writing creates each empty file, which closes when file leaves the loop body.
    // One failure ends the setup before any variable is set.
    for (const char* path : {"home/Documents/budget.ods", "home/Documents/notes.txt", "home/Desktop/todo.txt"}) {
        QFile file(root.filePath(QString::fromLatin1(path)));
        if (!file.open(QIODevice::WriteOnly)) return false;
    }
    QFile table(root.filePath(QStringLiteral("drives")));
    if (!table.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    // Tab-separated lines, one per drive: C on home labelled System, D on data with an empty
    // label.
    table.write("C\t" + root.filePath(QStringLiteral("home")).toUtf8() + "\tfixed\tSystem\t\t0\t0\n" + "D\t" +
                root.filePath(QStringLiteral("data")).toUtf8() + "\tfixed\t\t\t0\t0\n");
    table.close();
    // Set last, so a failed setup changes no variable; the config folder is not made here.
    variables.set("HOME", root.filePath(QStringLiteral("home")).toUtf8());
    variables.set("XDG_CONFIG_HOME", root.filePath(QStringLiteral("config")).toUtf8());
    variables.set("BRIMVEL_DRIVES", table.fileName().toUtf8());
    return true;
}

}  // namespace

std::vector<std::unique_ptr<CWnd>> itemsToBackupTree() {
    std::vector<std::unique_ptr<CWnd>> windows;
    // The tree reads the folders and drives while it fills; the page stays
    // as filled when the gallery's own folders are gone.
    const QTemporaryDir folder;
    // Declared after folder and destroyed before it, so the variables are put back before the
    // scratch folder is removed.
    ScopedVariables variables;
    if (!folder.isValid() || !makeGalleryHome(folder, variables)) return windows;
    // Read only while the tree fills.
    GalleryMailFolders mail;
    // Must stay set through FillTree; it is reset below before mail goes out of scope.
    PrettyUI::Controls::setMailFolderSource(&mail);

    auto page = std::make_unique<PageWnd>();
    page->CreateEx(0, nullptr, u"Items to back up", WS_POPUP, kPage, nullptr, 0);
    auto tree = std::make_unique<PrettyUI::Controls::CCheckTransparentTreeCtrl>();
    tree->Create(WS_CHILD | WS_VISIBLE | TVS_SHOWSELALWAYS, CRect(0, 0, 0, 0), page.get(), 1);
    MailItemEntry outlook;
    outlook.name = u"Outlook";
    outlook.path = u"///O/|Inbox|Sent Items";
    outlook.checked = 1;
    outlook.kind = MailItemKind::Outlook;
    // Ticks two folders by their place under the user folder placeholder, and one Outlook entry
    // with two folders.
    tree->SetSelection({u"%USERPROFILE%/Letters", u"%USERPROFILE%/Photos/Holidays"}, {outlook});
    // Only a tree that filled has a mail root to open.
    if (tree->FillTree()) tree->Expand(tree->m_hMailRoot1, TVE_EXPAND);
    tree->MoveWithScrollBars(CRect(16, 16, kPage.Width() - 16, kPage.Height() - 16));
    PrettyUI::Controls::setMailFolderSource(nullptr);
    page->ShowWindow(SW_SHOWNA);
    tree->UpdateScrollBars();
    windows.push_back(std::move(page));
    windows.push_back(std::move(tree));
    return windows;
}
