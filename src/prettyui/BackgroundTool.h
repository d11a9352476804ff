#pragma once
// The mixin of a window without a picture of its own (a group box, a
// settings page): it finds its parent's background and its own place in it
// for the children and drawing code that ask, and keeps nothing.
#include "prettyui/HostBackground.h"

namespace PrettyUI::Controls {

template <class T>
class CBackgroundTool : public IBackground {
public:
    bool DrawBackground(CDC*) override { return false; }
    IBackground* GetParentBackground() override { return ParentBackgroundOf(host()); }
    CRect GetRectInParent() override { return RectInParentOf(host()); }
    bool CopyBackground(CDIB*, const CRect&) override { return false; }
    bool UpdateBackground() override { return false; }

protected:
    ~CBackgroundTool() = default;

private:
    T& host() { return static_cast<T&>(*this); }
};

}  // namespace PrettyUI::Controls
