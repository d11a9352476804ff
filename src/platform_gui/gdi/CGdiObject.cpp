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
