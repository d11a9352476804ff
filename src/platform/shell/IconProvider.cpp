/*
 * Routes shell icon and file-info requests to the single provider installed by setIconProvider,
 * held in an atomic pointer so any thread reads it without a lock. Icons become entries in the
 * handle table, each holding a copy of its IconImage and a shared flag: SHGetFileInfoW and
 * placeIcon create them, iconImage reads them back, and DestroyIcon unregisters them unless they
 * are shared.
 */
#include "platform/shell/IconProvider.h"

#include <algorithm>
#include <atomic>

#include "platform/process/Handles.h"

namespace platform {
namespace {

std::atomic<const IconProvider*> installed{nullptr};

class IconObject : public HandleObject {
public:
    IconObject(IconImage image, bool shared) : image(std::move(image)), shared(shared) {}
    const IconImage image;
    const bool shared;
};

template <size_t N>
void copyText(const CString& text, WCHAR (&buffer)[N]) {
    // Copies at most N - 1 characters and always terminates, so a longer text is cut; e.g. an
    // 85-character type name in the 80-wide field keeps 79 characters.
    const size_t n = std::min(static_cast<size_t>(text.GetLength()), N - 1);
    std::copy_n(text.GetString(), n, buffer);
    buffer[n] = 0;
}

}  // namespace

void setIconProvider(const IconProvider* provider) { installed.store(provider); }

HICON programIcon(UINT id) {
    const IconProvider* provider = installed.load();
    return provider ? provider->programIcon(id) : nullptr;
}

HICON placeIcon(ShellPlace place, UINT flags) {
    const IconProvider* provider = installed.load();
    ShellItemInfo info;
    // A zero-width icon counts as no icon, so no empty handle is made.
    if (!provider || !provider->describePlace(place, flags, info) || info.icon.width <= 0) return nullptr;
    return createIcon(info.icon);
}

HICON createIcon(const IconImage& image, bool shared) {
    return reinterpret_cast<HICON>(registerHandle(std::make_shared<IconObject>(image, shared)));
}

bool iconImage(HICON icon, IconImage& image) {
    const auto object = handleObjectAs<IconObject>(reinterpret_cast<HANDLE>(icon));
    if (!object) return false;
    image = object->image;
    return true;
}

}  // namespace platform

DWORD_PTR SHGetFileInfoW(LPCWSTR path, DWORD attributes, SHFILEINFOW* info, UINT infoSize, UINT flags) {
    const platform::IconProvider* provider = platform::installed.load();
    platform::ShellItemInfo answer;
    if (!provider || !info || infoSize < sizeof(SHFILEINFOW) || !provider->describe(CString(path), attributes, flags, answer))
        return 0;
    *info = SHFILEINFOW();
    info->iIcon = answer.systemIconIndex;
    info->dwAttributes = attributes;
    if (flags & SHGFI_ICON) info->hIcon = platform::createIcon(answer.icon);
    if (flags & SHGFI_DISPLAYNAME) platform::copyText(answer.displayName, info->szDisplayName);
    if (flags & SHGFI_TYPENAME) platform::copyText(answer.typeName, info->szTypeName);
    if (flags & SHGFI_SYSICONINDEX) {
        // Without an image list the answer falls through to 1, which still reports success.
        if (const HIMAGELIST list = provider->systemImageList(flags)) return reinterpret_cast<DWORD_PTR>(list);
    }
    return 1;
}

BOOL DestroyIcon(HICON icon) {
    const HANDLE handle = reinterpret_cast<HANDLE>(icon);
    const auto object = platform::handleObjectAs<platform::IconObject>(handle);
    // A shared icon answers TRUE and stays registered for its other holders.
    if (object && object->shared) return TRUE;
    return platform::unregisterHandle<platform::IconObject>(handle);
}
