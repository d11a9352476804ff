#pragma once
// How the program learns the icon, type name and display name the desktop
// shows for a file. The desktop integration registers a provider; without one
// SHGetFileInfoW answers 0, as a shell that knows nothing would.
#include <cstdint>
#include <vector>

#include "platform/text/CString.h"
#include "platform/text/WinTypes.h"

struct HIMAGELIST__;
using HIMAGELIST = HIMAGELIST__*;

namespace platform {

// An icon without any toolkit: ARGB pixels, row by row from the top, and a
// 1-bit mask in rows of (width + 7) / 8 bytes, most significant bit first,
// where a set bit is transparent (as an icon's AND mask). A cursor is an
// icon that is not flagged as one and whose hot spot is the pointer's tip.
struct IconImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> argb;
    std::vector<uint8_t> mask;
    bool isIcon = true;
    int hotspotX = 0;
    int hotspotY = 0;
};

struct ShellItemInfo {
    IconImage icon;
    int systemIconIndex = 0;
    CString displayName;
    CString typeName;
};

// Places the desktop shows that are no path of their own.
enum class ShellPlace { Computer, Network };

class IconProvider {
public:
    virtual ~IconProvider() = default;
    // `flags` are the SHGFI_* flags of the request (small or large icon, open
    // icon, use the given attributes instead of the file). False when the
    // provider has nothing for the path. Called from any thread.
    virtual bool describe(const CString& path, DWORD attributes, UINT flags, ShellItemInfo& info) const = 0;
    // The icon of a place, as describe gives a path's (display and type
    // names may stay empty). False when the provider has none.
    virtual bool describePlace(ShellPlace /*place*/, UINT /*flags*/, ShellItemInfo& /*info*/) const { return false; }
    // The image list whose images the system icon indexes name (small or
    // large by `flags`); null when the provider keeps none.
    virtual HIMAGELIST systemImageList(UINT /*flags*/) const { return nullptr; }
    // A new handle for one of the program's own icons by resource id; null
    // when the provider has none. Lets code below the UI show them.
    virtual HICON programIcon(UINT /*id*/) const { return nullptr; }
};

// The provider must outlive its registration; null removes it.
void setIconProvider(const IconProvider* provider);
// The installed provider's program icon; null without a provider.
HICON programIcon(UINT id);

// A new handle for the icon of a place (small or large by the SHGFI_*
// flags), destroyed by the caller with DestroyIcon; null when the provider
// has none or none is installed.
HICON placeIcon(ShellPlace place, UINT flags);

// Icon handles: a new handle for an image, and the image behind a handle.
// A shared icon (a program resource loaded by several callers) outlives
// DestroyIcon, which answers TRUE for it and leaves it in place.
HICON createIcon(const IconImage& image, bool shared = false);
bool iconImage(HICON icon, IconImage& image);

}  // namespace platform

inline constexpr UINT SHGFI_LARGEICON = 0x0;
inline constexpr UINT SHGFI_SMALLICON = 0x1;
inline constexpr UINT SHGFI_OPENICON = 0x2;
inline constexpr UINT SHGFI_USEFILEATTRIBUTES = 0x10;
inline constexpr UINT SHGFI_ICON = 0x100;
inline constexpr UINT SHGFI_DISPLAYNAME = 0x200;
inline constexpr UINT SHGFI_TYPENAME = 0x400;
inline constexpr UINT SHGFI_SYSICONINDEX = 0x4000;

struct SHFILEINFOW {
    HICON hIcon = nullptr;
    int iIcon = 0;
    DWORD dwAttributes = 0;
    WCHAR szDisplayName[MAX_PATH] = {};
    WCHAR szTypeName[80] = {};
};

// Non-zero when the provider answered; with SHGFI_ICON the caller owns the
// icon and destroys it with DestroyIcon. With SHGFI_SYSICONINDEX the answer
// is the provider's system image list when it keeps one.
DWORD_PTR SHGetFileInfoW(LPCWSTR path, DWORD attributes, SHFILEINFOW* info, UINT infoSize, UINT flags);
BOOL DestroyIcon(HICON icon);
