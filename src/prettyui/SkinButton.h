#pragma once
// The skinned push button. In image mode (BS_BITMAP) it shows one picture per
// state, as the wizard's round and arrow buttons do; otherwise it draws a
// dark gradient face with a soft outline, an optional side image (BS_ICON)
// and its text, centred or aligned by BS_LEFT or BS_RIGHT.
#include <map>
#include <memory>

#include "platform_gui/ui/CButton.h"
#include "prettyui/DIB.h"
#include "prettyui/DIBSet.h"
#include "prettyui/TransparentBackgroundImpl.h"

namespace PrettyUI::Controls {

class CSkinButton : public CButton, public CTransparentBackgroundImpl<CSkinButton> {
public:
    enum State { Normal = 0, Pressed = 1, Hover = 2, Disabled = 3 };

    // The state images by resource id; the button takes the normal image's
    // size (its top-left corner stays, nothing is repainted). A missing
    // normal image leaves the size alone.
    void SetImages(UINT normal, UINT pressed, UINT hover, UINT disabled, CDIB::ImageSourceType type);
    // Disabled looks like normal.
    void SetImages(UINT normal, UINT pressed, UINT hover, CDIB::ImageSourceType type);
    // The image drawn left of the text with BS_ICON.
    bool SetImage(UINT id, CDIB::ImageSourceType type);

    void DrawItem(LPDRAWITEMSTRUCT item) override;
    virtual void Paint(CDC* dc);

protected:
    void PreSubclassWindow() override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    int m_nState = Normal;
    std::unique_ptr<CDIBSet> m_pImages;
    std::map<int, UINT> m_StateImages;
    CDIB m_SideImage;
    DWORD m_dwInitialStyle = 0;

private:
    // Whether the last draw was of the pushed button, and what it showed
    // before the push, to return to when the push ends: hover for the mouse,
    // normal for the space key.
    bool m_bPushed = false;
    int m_nUnpushedState = Normal;

    // The picture of the state, else the normal one; null without either.
    CDIB* stateImage() const;
    void drawFace(CDIB& face, const CRect& client) const;
    void drawText(CDC& dc, const CRect& client);
    void setState(int state);
};

}  // namespace PrettyUI::Controls
