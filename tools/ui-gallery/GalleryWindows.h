#pragma once
// The helper windows the gallery's pictures are built on.
#include <functional>

#include "platform/text/CString.h"
#include "platform_gui/gdi/ImageList.h"
#include "platform_gui/ui/CWnd.h"
#include "prettyui/Background.h"

// The dictionary in another language while it lives, English again after.
class ShownInLanguage {
public:
    explicit ShownInLanguage(const CString& name) { use(name); }
    ~ShownInLanguage() { use(u"English"); }
    ShownInLanguage(const ShownInLanguage&) = delete;
    ShownInLanguage& operator=(const ShownInLanguage&) = delete;

private:
    static void use(const CString& name);
};

// A window whose WM_PAINT runs the given drawing.
class PaintedWnd : public CWnd {
public:
    explicit PaintedWnd(std::function<void(CDC&, const CRect&)> draw) : draw_(std::move(draw)) {}

protected:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    std::function<void(CDC&, const CRect&)> draw_;
};

// A plain dialog-coloured window for controls to stand on.
class PaneWnd : public PaintedWnd {
public:
    PaneWnd();
};

// A window that owns a background picture, shows it and hands it to the
// skinned children that ask for it.
class BackgroundWnd : public CWnd, public PrettyUI::Controls::CBackground {
public:
    explicit BackgroundWnd(CSize size) : CBackground(size) {}

protected:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

// The icons the program's trees and lists give their items, added to a
// 16x16 list in this order: the folder and file icons from the installed
// icon service, the others from the program's resources.
enum GalleryIcon {
    kItemsIcon,
    kDocumentsIcon,
    kMailStoreIcon,
    kMailFolderIcon,
    kFolderIcon,
    kFileIcon,
    kDesktopIcon,
    kComputerIcon,
    kDriveIcon,
};
void addItemIcons(CImageList& icons);
