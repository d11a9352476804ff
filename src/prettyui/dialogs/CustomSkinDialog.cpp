/*
 * Composes a skinned dialog's background picture from the skin's PNG pictures and reports the
 * areas its subclasses place controls in. After the base class's ApplySkin, the picture is
 * selected into a DC and PaintSkin clears it to white. PaintSkin then paints each part the style
 * flags ask for, in a fixed order: bands, body, title, logo and inner panel. The band heights come
 * from the loaded band pictures, so GetAreaRect, GetCaptionButtons and the body and title drawing
 * all depend on the bands' pictures having been loaded. Grow replaces the picture with a larger
 * one and composes it again.
 */
#include "prettyui/dialogs/CustomSkinDialog.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <memory>

#include "prettyui/BitmapDC.h"
#include "prettyui/GdiObjectSelector.h"
#include "shared/Assertion.h"
#include "xml/LangDictionary.h"

namespace dialogs {

using PrettyUI::CDIB;
using PrettyUI::Helpers::CGdiObjectSelector;

namespace {

constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kGrey = 0x9E9E9E;
// The soft shade inside the inner panel's top and bottom edges, outermost first.
constexpr int kPanelShades[] = {183, 200, 218, 232, 245};

// Draws a polyline through the points in order with the current pen; the list must hold at least
// one point, because the first is read without a check.
void drawLines(CDC* dc, std::initializer_list<POINT> points) {
    const POINT* first = points.begin();
    dc->MoveTo(*first);
    for (const POINT* p = first + 1; p != points.end(); ++p) dc->LineTo(*p);
}

// Ends the path begun in `dc` with the closed figure through `points` and
// selects its region as clip region; false (and no clip) when the region
// cannot be had.
bool clipToFigure(CDC* dc, std::initializer_list<POINT> points) {
    // The lines are recorded into the open path, and CloseFigure joins the last point back to the
    // first.
    drawLines(dc, points);
    dc->CloseFigure();
    dc->EndPath();
    CRgn region;
    // The region is local, which is fine because SelectClipRgn takes a copy of it.
    return region.CreateFromPath(dc) && dc->SelectClipRgn(&region) != ERROR;
}

// Draws the one-column picture at (x, y) and stretches that column over
// `width` pixels from `fromX`.
void stretchStrip(CDC* dc, CDIB* strip, int x, int y, int fromX, int width) {
    strip->Draw(dc, x, y);
    // The source is the same DC, at the column just drawn; e.g. paintBody draws the strip at x = w
    // - 2 and stretches that column from x = 1 over w pixels.
    dc->StretchBlt(fromX, y, width, strip->GetHeight(), dc, x, y, 1, strip->GetHeight(), SRCCOPY);
}

}  // namespace

CCustomSkinDialog::CCustomSkinDialog(UINT templateId, CSize size, int style, CWnd* parent)
    : CSkinDialog(templateId, size, parent), m_nStyle(style) {}

CCustomSkinDialog::CCustomSkinDialog(CSize size, int style) : CSkinDialog(size), m_nStyle(style) {}

void CCustomSkinDialog::GetBandHeights(int& top, int& bottom) const {
    const CDIB* topImage = m_dibSet.Get(IID_TopBackground);
    const CDIB* bottomImage = m_dibSet.Get(IID_BottomBackground);
    // The top band counts as 4 pixels shorter than its picture, so the body begins inside the
    // picture's lowest rows; a picture 60 high gives top = 56.
    top = topImage ? topImage->GetHeight() - 4 : 0;
    bottom = bottomImage ? bottomImage->GetHeight() : 0;
}

bool CCustomSkinDialog::CreateWindowRegion(CRgn& region) {
    CRect window;
    GetWindowRect(&window);
    // The region is in window coordinates from 0,0, and its round corners are 20 across.
    return region.CreateRoundRectRgn(0, 0, window.Width() + 1, window.Height(), 20, 20);
}

bool CCustomSkinDialog::GetCaptionButtons(std::vector<CaptionButton>& list) {
    if (m_nStyle & STYLE_BODY) {
        CRect client;
        GetClientRect(&client);
        int top = 0;
        int bottom = 0;
        GetBandHeights(top, bottom);
        const int y = client.top + top;
        // The close box's rectangle runs from right - 18 to right - 5 and from 8 above the body's
        // top to 5 below it, matching where paintBody draws the close picture (w - 18, top - 8);
        // top is 0 while the top band's picture is not loaded.
        list.push_back(CaptionButton{CRect(client.right - 18, y - 8, client.right - 5, y + 5), FALSE, IDCANCEL});
    }
    // True whenever the list ends non-empty, including entries it already held on entry.
    return !list.empty();
}

void CCustomSkinDialog::ApplySkin() {
    CSkinDialog::ApplySkin();
    PrettyUI::BitmapDC picture(nullptr, m_spBackgroundImage->GetHandle());
    // PaintSkin runs only when the picture's DC could be made; otherwise the picture stays as the
    // base class left it.
    if (picture.IsValid()) PaintSkin(picture.GetDC(), m_nStyle);
}

bool CCustomSkinDialog::Grow(int dx, int dy) {
    auto larger = std::make_unique<CDIB>();
    // A negative dx or dy counts as 0, so the picture never shrinks; the old picture is replaced
    // only after the new one is created.
    if (!larger->Create(CSize(m_spBackgroundImage->GetWidth() + std::max(0, dx),
                              m_spBackgroundImage->GetHeight() + std::max(0, dy))))
        return false;
    m_spBackgroundImage = std::move(larger);
    // The new picture starts empty; ApplySkin composes it again, and Invalidate makes the window
    // show the result.
    ApplySkin();
    Invalidate(TRUE);
    return true;
}

CString CCustomSkinDialog::GetTitle() {
    // This text is not empty, so STYLE_TITLE draws a tab with it unless a subclass overrides it.
    return u"NO TITLE";
}

CRect CCustomSkinDialog::GetAreaRect(int area) {
    CRect client(0, 0, 0, 0);
    GetClientRect(&client);
    int top = 0;
    int bottom = 0;
    GetBandHeights(top, bottom);
    switch (area) {
        // With a 400×300 client and bands of 56 and 40, area 0 is (0,56)-(400,260), area 1 is
        // (7,74)-(393,250) and area 4 is (8,80)-(392,244).
        case 0: return CRect(client.left, client.top + top, client.right, client.bottom - bottom);
        case 1: return CRect(7, top + 18, client.right - 7, client.bottom - bottom - 10);
        case 2: return CRect(client.left, client.top, client.right, client.top + top);
        case 3: return CRect(client.left, client.bottom - bottom, client.right, client.bottom);
        case 4: return CRect(8, top + 24, client.right - 8, client.bottom - bottom - 16);
        default: return CRect(0, 0, 0, 0);
    }
}

void CCustomSkinDialog::DDX_TextControl(CDataExchange* pDX, int id, CWnd& control, const CString& key) {
    DDX_Control(pDX, id, control);
    // When reading back, or with an empty key, the control is only bound.
    if (pDX->m_bSaveAndValidate || key.IsEmpty()) return;
    LangMessage info;
    // Control info from the dictionary wins over a plain translation: it sets the text and, unless
    // noSize is set, a size.
    if (CLangDictionary::Instance().FindControlInfo(key, info)) {
        control.SetWindowText(info.text);
        if (!info.noSize) ResizeControl(&control, CSize(info.cx, info.cy));
        return;
    }
    CString message;
    // When the key has neither, the control keeps the text it already has.
    if (CLangDictionary::TryTranslate(key, message)) control.SetWindowText(message);
}

void CCustomSkinDialog::PaintSkin(CDC* dc, int style) {
    // Clears the whole picture first, so painting again after Grow starts from blank.
    m_spBackgroundImage->Fill(0x00FFFFFF);
    if (style & STYLE_TOP_BAND) paintTopBand(dc);
    if (style & STYLE_BOTTOM_BAND) paintBottomBand(dc);
    CRect client;
    GetClientRect(&client);
    int top = 0;
    int bottom = 0;
    // Read after the band painters have loaded their pictures; a band whose picture has never been
    // loaded counts as 0.
    GetBandHeights(top, bottom);
    // The body runs from the top band's height to the bottom band's top; client height 300, top 56
    // and bottom 40 give 204.
    if (style & STYLE_BODY) paintBody(dc, top, client.Height() - bottom - top);
    if (style & STYLE_TITLE) paintTitle(dc, top);
    if (style & STYLE_LOGO) paintLogo(dc);
    if (style & STYLE_INNER_PANEL) paintInnerPanel(dc);
}

void CCustomSkinDialog::paintTopBand(CDC* dc) {
    BRIMVEL_REQUIRE(m_dibSet.LoadDIB(IID_TopBackground, CDIB::SIT_PNG),
                 "true == m_dibSet.LoadDIB( IID_TopBackground, CDIB::SIT_PNG )");
    const CDIB* pTopImage = m_dibSet.Get(IID_TopBackground);
    // The band picture is scaled to the width of the background picture, keeps its own height, and
    // is drawn at the top-left corner.
    CDIB dibTop(CSize(m_spBackgroundImage->GetWidth(), pTopImage->GetHeight()));
    BRIMVEL_REQUIRE(dibTop.ScaleDIB(pTopImage), "true == dibTop.ScaleDIB( pTopImage )");
    dibTop.Draw(dc, 0, 0);
}

void CCustomSkinDialog::paintBottomBand(CDC* dc) {
    BRIMVEL_REQUIRE(m_dibSet.LoadDIB(IID_BottomBackground, CDIB::SIT_PNG),
                 "true == m_dibSet.LoadDIB( IID_BottomBackground, CDIB::SIT_PNG )");
    const CDIB* pBottomImage = m_dibSet.Get(IID_BottomBackground);
    CDIB dibBottom(CSize(m_spBackgroundImage->GetWidth(), pBottomImage->GetHeight()));
    BRIMVEL_REQUIRE(dibBottom.ScaleDIB(pBottomImage), "true == dibBottom.ScaleDIB( pBottomImage )");
    // Drawn so its bottom edge meets the bottom of the background picture.
    dibBottom.Draw(dc, 0, m_spBackgroundImage->GetHeight() - pBottomImage->GetHeight());
}

// The body's outline has a raised tab at its top right that holds the close box.
void CCustomSkinDialog::paintBody(CDC* dc, int top, int bodyHeight) {
    BRIMVEL_REQUIRE(m_dibSet.LoadDIB(IID_BodyTopBackground, CDIB::SIT_PNG),
                 "true == m_dibSet.LoadDIB( IID_BodyTopBackground, CDIB::SIT_PNG )");
    BRIMVEL_REQUIRE(m_dibSet.LoadDIB(IID_BodyCloseButton, CDIB::SIT_PNG),
                 "true == m_dibSet.LoadDIB( IID_BodyCloseButton, CDIB::SIT_PNG )");
    CRect client;
    GetClientRect(&client);
    const int w = client.Width();
    const int last = top + bodyHeight - 1;
    // The outline runs along the top to w - 29, rises 11 pixels at 45° to the tab at top - 11,
    // goes to the right edge, down, along the bottom and back up; with w = 400 the slope runs from
    // x 371 to 382.
    const auto outline = {POINT{1, top},       POINT{w - 29, top}, POINT{w - 18, top - 11}, POINT{w - 1, top - 11},
                          POINT{w - 1, last}, POINT{0, last},     POINT{0, top},           POINT{1, top}};
    // If no path can be begun, nothing of the body is drawn, not even its lines.
    if (!dc->BeginPath()) return;
    if (clipToFigure(dc, outline)) {
        // The body-top picture's column at x = w - 2 is stretched over the whole width from x = 1,
        // clipped to the outline, starting at top - 9.
        stretchStrip(dc, m_dibSet.Get(IID_BodyTopBackground), w - 2, top - 9, 1, w);
        // Clipping is removed so the outline lines below are not cut by the region.
        dc->SelectClipRgn(nullptr);
    }
    CPen grey(PS_SOLID, 1, kGrey);
    CPen white(PS_SOLID, 1, kWhite);
    CGdiObjectSelector selector(dc);
    selector.SelectPen(&grey);
    drawLines(dc, outline);
    selector.SelectPen(&white);
    // A white line one pixel inside the grey one, along the left side, the top and the tab.
    drawLines(dc, {{1, last - 1}, {1, top + 1}, {w - 29, top + 1}, {w - 18, top - 10}, {w - 1, top - 10}});
    // The close picture lands on the rectangle GetCaptionButtons makes clickable.
    m_dibSet.Get(IID_BodyCloseButton)->Draw(dc, w - 18, top - 8);
}

// A tab at the body's top left, as wide as the title.
void CCustomSkinDialog::paintTitle(CDC* dc, int top) {
    BRIMVEL_REQUIRE(m_dibSet.LoadDIB(IID_BodyPagerBackground, CDIB::SIT_PNG),
                 "true == m_dibSet.LoadDIB( IID_BodyPagerBackground, CDIB::SIT_PNG )");
    CDIB* strip = m_dibSet.Get(IID_BodyPagerBackground);
    const CString title = GetTitle();
    // A tab without a text would look like a caption that failed to show.
    if (title.IsEmpty()) return;
    CPen grey(PS_SOLID, 1, kGrey);
    CPen white(PS_SOLID, 1, kWhite);
    CGdiObjectSelector selector(dc);
    selector.SelectFont(CLangDictionary::Instance().GetMediumFont());
    // The tab's width follows the title's width in the medium font, which is selected before
    // measuring; a title 100 wide gives a top edge to x 126 and a slope down to x 145.
    const int tw = dc->GetTextExtent(title).cx;
    selector.SelectPen(&grey);
    // The grey outer edge runs up the left from top to top - 17, across to tw + 26, then down at
    // 45° to top + 1.
    drawLines(dc, {{0, top}, {0, top - 17}, {1, top - 18}, {tw + 26, top - 18}, {tw + 45, top + 1}});
    const auto tab = {POINT{1, top + 1}, POINT{1, top - 17}, POINT{tw + 26, top - 17}, POINT{tw + 45, top + 2}};
    // Without a path or a clip region the strip is skipped, but the lines and the text are still
    // drawn.
    if (dc->BeginPath() && clipToFigure(dc, tab)) {
        // The strip's column at x = 2 is stretched over tw + 45 pixels from x = 3, placed so the
        // strip's bottom row lies at top + 1.
        stretchStrip(dc, strip, 2, top + 2 - strip->GetHeight(), 3, tw + 45);
        dc->SelectClipRgn(nullptr);
    }
    selector.SelectPen(&white);
    drawLines(dc, tab);
    dc->SetTextColor(0x000000);
    dc->SetBkMode(TRANSPARENT);
    // The text starts 16 pixels in and 10 above the body's top, inside the tab.
    dc->TextOut(16, top - 10, title);
}

void CCustomSkinDialog::paintLogo(CDC* dc) {
    BRIMVEL_REQUIRE(m_dibSet.LoadDIB(IID_Logo, CDIB::SIT_PNG), "true == m_dibSet.LoadDIB( IID_Logo, CDIB::SIT_PNG )");
    CRect client;
    GetClientRect(&client);
    m_dibSet.Get(IID_Logo)->DrawTransparent(dc, kWhite, client.right - 132, client.top + 10);
}

void CCustomSkinDialog::paintInnerPanel(CDC* dc) {
    // The panel is area 1, so it moves with the band heights.
    const CRect panel = GetAreaRect(1);
    CPen grey(PS_SOLID, 1, kGrey);
    CPen shades[std::size(kPanelShades)];
    for (size_t i = 0; i < std::size(kPanelShades); ++i) {
        // Each shade has the same value in red, green and blue; for example, 183 × 0x010101 is
        // 0xB7B7B7.
        shades[i].CreatePen(PS_SOLID, 1, static_cast<COLORREF>(kPanelShades[i]) * 0x010101);
    }
    CGdiObjectSelector selector(dc);
    selector.SelectPen(&grey);
    selector.SelectBrush(static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    // A white rectangle with a grey frame, with the shades drawn over its inside afterwards.
    dc->Rectangle(&panel);
    for (int i = 0; i < static_cast<int>(std::size(shades)); ++i) {
        selector.SelectPen(&shades[i]);
        // Shade i lies i + 1 rows in from the top and bottom edges, so the lowest values, the
        // darkest, come first.
        drawLines(dc, {{panel.left + 1, panel.top + i + 1}, {panel.right - 1, panel.top + i + 1}});
        drawLines(dc, {{panel.left + 1, panel.bottom - i - 1}, {panel.right - 1, panel.bottom - i - 1}});
    }
}

}  // namespace dialogs
