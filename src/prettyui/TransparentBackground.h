#pragma once
// The background of a control that shows its parent's picture: it keeps a
// copy of the part under the control and refreshes it on demand. Where the
// parent is and where the control lies in it is the host window's business
// (CTransparentBackgroundImpl).
#include "prettyui/IBackground.h"

namespace PrettyUI::Controls {

class CTransparentBackground : public IBackground {
public:
    CTransparentBackground() = default;
    CTransparentBackground(const CTransparentBackground&) = delete;
    CTransparentBackground& operator=(const CTransparentBackground&) = delete;

    // Refreshes the copy first; false, drawing nothing, when that fails.
    bool DrawBackground(CDC* dc) override;
    // Serves from the copy as it is; only an empty copy is refreshed first,
    // so that a chain of containers reaches the window that owns a picture.
    bool CopyBackground(CDIB* target, const CRect& rect) override;
    // Copies the part of the parent's picture under this window; the copy
    // takes that part's size, clipped to the parent's picture.
    bool UpdateBackground() override;

protected:
    // Host classes destroy it as part of themselves.
    ~CTransparentBackground() = default;

    // The copy of the parent's picture under this window, empty until the
    // first successful refresh; hosts draw their face over it.
    CDIB m_BackgroundCopy;
};

}  // namespace PrettyUI::Controls
