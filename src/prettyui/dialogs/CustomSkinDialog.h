#pragma once
// A skinned dialog whose background picture is composed from the skin's
// pictures by style flags, once, when the dialog initialises; its subclasses
// place their controls in the areas it reports.
#include "platform/text/CString.h"
#include "prettyui/DIBSet.h"
#include "prettyui/dialogs/SkinDialog.h"

namespace dialogs {

// The skin's pictures ("PNG" resources).
inline constexpr int IID_TopBackground = 4496;
inline constexpr int IID_BottomBackground = 4497;
inline constexpr int IID_BodyTopBackground = 4498;
inline constexpr int IID_BodyCloseButton = 4499;
inline constexpr int IID_BodyPagerBackground = 4500;
inline constexpr int IID_Logo = 4501;

class CCustomSkinDialog : public CSkinDialog {
public:
    // What PaintSkin draws.
    enum Style : int {
        STYLE_TOP_BAND = 0x01,
        STYLE_BOTTOM_BAND = 0x02,
        STYLE_BODY = 0x04,  // with the close box, which also becomes clickable
        STYLE_TITLE = 0x08,
        STYLE_LOGO = 0x10,
        STYLE_INNER_PANEL = 0x20,
    };
    // An empty background of `size` that PaintSkin fills.
    CCustomSkinDialog(UINT templateId, CSize size, int style, CWnd* parent = nullptr);
    CCustomSkinDialog(CSize size, int style);

    // The top band's height (its picture's less 4) and the bottom band's;
    // each 0 until its picture is loaded, which painting its band does.
    void GetBandHeights(int& top, int& bottom) const;

protected:
    bool CreateWindowRegion(CRgn& region) override;
    bool GetCaptionButtons(std::vector<CaptionButton>& list) override;
    void ApplySkin() override;
    // Makes the window and its picture `dx` wider and `dy` higher and paints
    // the skin again: for a language whose texts need more room than the
    // dialog's own size gives. False, nothing changed, when the larger
    // picture cannot be made.
    bool Grow(int dx, int dy);

    // Composes the background picture, selected into `dc`, by `style`. A
    // picture that cannot be loaded or scaled ends the process.
    virtual void PaintSkin(CDC* dc, int style);
    // The text of the title tab (STYLE_TITLE).
    virtual CString GetTitle();
    // An area of the client rectangle: 0 the body between the bands, 1 the
    // inner body (the panel's frame), 2 the top band, 3 the bottom band, 4 the
    // inner body with wider margins; the empty rectangle for any other.
    virtual CRect GetAreaRect(int area);

    // Binds the control to item `id`; when the items are filled and `key` is
    // not empty, gives it the dictionary's text and size for the key.
    void DDX_TextControl(CDataExchange* pDX, int id, CWnd& control, const CString& key);

    PrettyUI::CDIBSet m_dibSet;
    int m_nStyle;

private:
    void paintTopBand(CDC* dc);
    void paintBottomBand(CDC* dc);
    void paintBody(CDC* dc, int top, int bodyHeight);
    void paintTitle(CDC* dc, int top);
    void paintLogo(CDC* dc);
    void paintInnerPanel(CDC* dc);
};

}  // namespace dialogs
