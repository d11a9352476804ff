/*
 * Loads the program's drive icons at the system's small-icon size, one per device type from a
 * fixed table, and returns them by the device type of a path. Init fills the map and sets the
 * ready flag only when every load succeeded. Clear destroys all held icons and resets the flag,
 * and the destructor calls it.
 */
#include "prettyui/DriveIcons.h"

#include <stdexcept>

#include "platform_gui/gdi/Icons.h"
#include "platform_gui/resources/Resources.h"
#include "platform_gui/ui/SystemMetrics.h"
#include "shared/DeviceType.h"
#include "shared/Trace.h"

namespace {

struct KindIcon {
    DeviceType type;
    UINT id;
};

// In the order they are loaded; the ids are 6000 + the shell's icon number
// for the kind. FTP has no icon of its own.
constexpr KindIcon kKindIcons[] = {{DEVICE_OTHER, 6054}, {DEVICE_EXTERNAL, 6007}, {DEVICE_HDD, 6009},
                                   {DEVICE_CDDVD, 6012}, {DEVICE_RAM, 6013},      {DEVICE_NETWORK, 6010}};

HICON loadSmallIcon(UINT id) {
    const auto icon =
        static_cast<HICON>(LoadImage(AfxGetResourceHandle(), MAKEINTRESOURCE(id), IMAGE_ICON,
                                     GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
    // Throwing lets one failed icon abandon the whole loop in Init.
    if (!icon) throw std::runtime_error("Can't load icon");
    return icon;
}

}  // namespace

DriveIcons::~DriveIcons() {
    Clear();
}

bool DriveIcons::Init() {
    if (m_bReady) return false;
    try {
        for (const KindIcon& kind : kKindIcons) m_Icons[kind.type] = loadSmallIcon(kind.id);
    } catch (const std::exception& e) {
        trace(u"[ DriveIcons::Init ] error occured: %S\n", e.what());
        // Icons loaded before the failure are still in the map, so they are destroyed here.
        Clear();
        return false;
    }
    m_bReady = true;
    return true;
}

HICON DriveIcons::GetIcon(const CString& path) const {
    if (!m_bReady) return nullptr;
    // A device type with no entry in the map gives null.
    const auto it = m_Icons.find(Util::GetDeviceType(path));
    return it == m_Icons.end() ? nullptr : it->second;
}

void DriveIcons::Clear() {
    for (const auto& [type, icon] : m_Icons) DestroyIcon(icon);
    m_Icons.clear();
    m_bReady = false;
}
