#pragma once
// Selects objects into a DC and puts back what the DC had before, so that a
// drawing routine leaves the DC as it found it whichever way it returns.
#include "platform_gui/gdi/CDC.h"

namespace PrettyUI::Helpers {

class CGdiObjectSelector {
public:
    explicit CGdiObjectSelector(CDC* dc) : m_pDC(dc) {}
    ~CGdiObjectSelector() { Restore(); }
    CGdiObjectSelector(const CGdiObjectSelector&) = delete;
    CGdiObjectSelector& operator=(const CGdiObjectSelector&) = delete;

    // Each kind remembers the DC's object of its first select; a null object
    // or handle selects nothing.
    void SelectBitmap(CBitmap* bitmap);
    void SelectBitmap(HBITMAP bitmap);
    CFont* SelectFont(CFont* font);
    HFONT SelectFont(HFONT font);
    void SelectBrush(HBRUSH brush);
    CPen* SelectPen(CPen* pen);
    void SelectPen(HPEN pen);

    // Selects back the remembered bitmap, font, brush and pen, in this order,
    // and forgets them. The DC stays the caller's.
    void Restore();

private:
    HGDIOBJ select(HGDIOBJ object, HGDIOBJ& remembered);
    // Through the DC's own wrappers, which it keeps for the caller.
    template <class T>
    T* selectWrapped(T* object, HGDIOBJ& remembered) {
        if (!m_pDC || !object || !object->m_hObject) return nullptr;
        T* previous = m_pDC->SelectObject(object);
        if (!remembered && previous) remembered = previous->m_hObject;
        return previous;
    }

    CDC* m_pDC;
    HGDIOBJ m_hOldBitmap = nullptr;
    HGDIOBJ m_hOldFont = nullptr;
    HGDIOBJ m_hOldBrush = nullptr;
    HGDIOBJ m_hOldPen = nullptr;
};

}  // namespace PrettyUI::Helpers
