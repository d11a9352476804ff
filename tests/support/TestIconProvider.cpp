/*
 * Makes fake shell icons and descriptions for tests. Each file kind gets a solid colour and a
 * system icon index, both taken from a hash of its lowercased extension, or of folder or file.
 */
#include "TestIconProvider.h"

#include "platform/files/FileApi.h"

namespace testsupport {

bool TestIconProvider::describe(const CString& path, DWORD attributes, UINT flags,
                                platform::ShellItemInfo& info) const {
    if (path.IsEmpty()) return false;
    const bool folder = (flags & SHGFI_USEFILEATTRIBUTES) ? (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                                                          : GetFileAttributesW(path) & FILE_ATTRIBUTE_DIRECTORY;
    const int slash = path.ReverseFind(u'/');
    const int dot = path.ReverseFind(u'.');
    // The extension counts only when the last dot comes after the last slash: /a/Report.PDF gives
    // pdf, while /a.b/readme gives file.
    CString kind = folder ? CString(u"folder") : dot > slash ? path.Mid(dot + 1) : CString(u"file");
    kind.MakeLower();
    const uint32_t hash = static_cast<uint32_t>(std::hash<CString>()(kind));
    const int size = (flags & SHGFI_SMALLICON) ? 16 : 32;
    info.icon.width = info.icon.height = size;
    info.icon.argb.assign(static_cast<size_t>(size * size), 0xFF000000u | (hash & 0xFFFFFF));
    // The mask has one bit per pixel, with rows rounded up to whole bytes: 4 bytes by 32 rows at
    // 32 pixels, 2 by 16 at 16, all clear.
    info.icon.mask.assign(static_cast<size_t>((size + 7) / 8 * size), 0);
    info.systemIconIndex = static_cast<int>(hash % 1000);
    info.displayName = path.Mid(slash + 1);
    info.typeName = folder ? CString(u"File folder") : kind + u" file";
    return true;
}

HICON TestIconProvider::programIcon(UINT id) const {
    platform::IconImage image;
    image.width = image.height = 16;
    image.argb.assign(16 * 16, 0xFF000000u | (id & 0xFFFFFF));
    image.mask.assign(2 * 16, 0);
    return platform::createIcon(image);
}

}  // namespace testsupport
