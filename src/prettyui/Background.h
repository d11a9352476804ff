#pragma once
// The background of a window that owns its picture (every skinned dialog is
// one): the root that transparent controls copy from.
#include <memory>

#include "prettyui/IBackground.h"

namespace PrettyUI::Controls {

class CBackground : public IBackground {
public:
    // Both constructors end the process (exit code 255) when the picture
    // cannot be had: its owner paints behind every child with it.
    CBackground(UINT nBackgroundImageResourceID, CDIB::ImageSourceType ImageType);
    // No picture yet: the owner makes and paints one when it is first shown.
    CBackground() = default;
    // An empty picture of that size, which the owner paints later.
    explicit CBackground(CSize szBackgroundImage);
    virtual ~CBackground();

    // Creates the picture when there is none, then loads it.
    bool LoadImageFromResource(UINT id, CDIB::ImageSourceType type);

    bool DrawBackground(CDC* dc) override;
    // Null: a window that owns its picture is a root.
    IBackground* GetParentBackground() override { return nullptr; }
    // The empty rectangle, for the same reason.
    CRect GetRectInParent() override { return CRect(0, 0, 0, 0); }
    bool CopyBackground(CDIB* target, const CRect& rect) override;
    // Nothing to refresh.
    bool UpdateBackground() override { return true; }

protected:
    std::unique_ptr<CDIB> m_spBackgroundImage;
};

}  // namespace PrettyUI::Controls
