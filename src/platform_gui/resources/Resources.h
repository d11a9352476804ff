#pragma once
// The program's own resources: pictures, icons and cursors embedded in the
// program with qt_add_resources (nothing is read from disk at run time).
// A resource is named by kind and id and lies at ":/brimvel/<KIND>/<id>.<ext>":
//   PNG/<id>.png     pictures for the HTML views ("res://" addresses)
//   BITMAP/<id>.png  bitmaps, kept lossless as PNG
//   ICON/<id>.ico    icons, a 16x16 and a 32x32 image, each colour + 1-bit mask
//   CURSOR/<id>.cur  cursors, with their hot spot
// and any other kind named by a string as <KIND>/<id>.<kind in lower case>.
// A missing id or a kind that does not fit gives false or null, never more.
#include <QByteArray>

#include "platform_gui/gdi/CGdiObject.h"
#include "platform_gui/gdi/Icons.h"

using HINSTANCE = void*;
struct HRSRC__;
using HRSRC = HRSRC__*;
using HGLOBAL = void*;

inline LPCWSTR MAKEINTRESOURCEW(UINT id) {
    return reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(id & 0xFFFF));
}
inline LPCWSTR MAKEINTRESOURCE(UINT id) {
    return MAKEINTRESOURCEW(id);
}
inline bool IS_INTRESOURCE(LPCWSTR name) {
    return (reinterpret_cast<uintptr_t>(name) >> 16) == 0;
}

inline const LPCWSTR RT_CURSOR = MAKEINTRESOURCEW(1);
inline const LPCWSTR RT_BITMAP = MAKEINTRESOURCEW(2);
inline const LPCWSTR RT_ICON = MAKEINTRESOURCEW(3);
inline const LPCWSTR RT_GROUP_CURSOR = MAKEINTRESOURCEW(12);
inline const LPCWSTR RT_GROUP_ICON = MAKEINTRESOURCEW(14);

inline constexpr UINT IMAGE_BITMAP = 0;
inline constexpr UINT IMAGE_ICON = 1;
inline constexpr UINT IMAGE_CURSOR = 2;
inline constexpr UINT LR_DEFAULTCOLOR = 0x0000;
inline constexpr UINT LR_DEFAULTSIZE = 0x0040;
inline constexpr UINT LR_SHARED = 0x8000;

inline constexpr DWORD ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;
inline constexpr DWORD ERROR_RESOURCE_NAME_NOT_FOUND = 1814;

// The module the program's resources come from (never null). Every non-null
// module stands for the program; a null one asks for the system's resources,
// of which this layer has only the standard cursors.
HINSTANCE AfxGetResourceHandle();
HINSTANCE AfxGetInstanceHandle();

// The resource of kind `type` (RT_BITMAP, RT_GROUP_ICON/RT_ICON,
// RT_GROUP_CURSOR/RT_CURSOR or a kind name such as u"PNG") and integer id
// `name`; null with ERROR_RESOURCE_NAME_NOT_FOUND or
// ERROR_RESOURCE_TYPE_NOT_FOUND. Handles stay valid for the process's life.
HRSRC FindResourceW(HINSTANCE module, LPCWSTR name, LPCWSTR type);
inline HRSRC FindResource(HINSTANCE module, LPCWSTR name, LPCWSTR type) {
    return FindResourceW(module, name, type);
}
HGLOBAL LoadResource(HINSTANCE module, HRSRC resource);
// The resource's bytes (read-only, for the process's life).
const void* LockResource(HGLOBAL loaded);
DWORD SizeofResource(HINSTANCE module, HRSRC resource);

// A new 32-bit colour bitmap of the BITMAP resource, the fourth byte 0.
HBITMAP LoadBitmapW(HINSTANCE module, LPCWSTR name);
inline HBITMAP LoadBitmap(HINSTANCE module, LPCWSTR name) {
    return LoadBitmapW(module, name);
}
// The ICON resource at 32x32, shared: the same handle each time, which
// DestroyIcon leaves alone. Drawn or added to an image list at 16x16, it
// uses the resource's own 16x16 image.
HICON LoadIconW(HINSTANCE module, LPCWSTR name);
inline HICON LoadIcon(HINSTANCE module, LPCWSTR name) {
    return LoadIconW(module, name);
}
// A bitmap, icon or cursor resource. Icons and cursors at cx x cy (0: with
// LR_DEFAULTSIZE 32, else the size of the resource's first image), taken
// from the image of that size or stretched from the nearest larger (else the
// largest) one; shared with LR_SHARED, else new and the caller's.
HANDLE LoadImageW(HINSTANCE module, LPCWSTR name, UINT type, int cx, int cy, UINT flags);
inline HANDLE LoadImage(HINSTANCE module, LPCWSTR name, UINT type, int cx, int cy, UINT flags) {
    return LoadImageW(module, name, type, cx, cy, flags);
}

namespace platform::gui {

// The bytes of resource `id` of the kind named `kind` ("PNG", "BITMAP",
// "ICON", "CURSOR", ...); false when there is none.
bool resourceBytes(const CString& kind, UINT id, QByteArray& bytes);
// The cursor of the CURSOR resource `id` (shared; null when missing).
HICON loadCursorResource(UINT id);

}  // namespace platform::gui
