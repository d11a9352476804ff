/*
 * Handle ownership shared by every GDI wrapper (Attach, DeleteObject) and the creators that need a
 * CDC or more than one call.
 */
#include "CGdiObject.h"

#include "CDC.h"
#include "DeviceContext.h"

BOOL CGdiObject::Attach(HGDIOBJ object) {
    if (!object) return FALSE;
    DeleteObject();
    m_hObject = object;
    return TRUE;
}

BOOL CGdiObject::DeleteObject() {
    if (!m_hObject) return FALSE;
    return ::DeleteObject(Detach());
}

BOOL CRgn::CreateFromPath(CDC* dc) { return dc && Attach(::PathToRegion(dc->GetSafeHdc())); }

BOOL CFont::CreatePointFont(int pointTenths, LPCWSTR faceName, CDC*) {
    LOGFONTW font;
    // Example: 90 tenths (9 point) gives MulDiv(90, 96, 720) = 12, so lfHeight is -12, a character
    // height of 12 pixels.
    font.lfHeight = -MulDiv(pointTenths, 96, 720);
    font.lfWeight = FW_NORMAL;
    // Copies at most LF_FACESIZE - 1 characters; a null faceName copies none.
    for (int i = 0; faceName && faceName[i] && i < LF_FACESIZE - 1; ++i) font.lfFaceName[i] = faceName[i];
    return CreateFontIndirect(&font);
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height) {
    return dc && Attach(::CreateCompatibleBitmap(dc->GetSafeHdc(), width, height));
}
