#pragma once
// Registering the extension with the file manager: the Nautilus adapter is
// linked into the file manager's extension folder and the two overlay
// emblems go into the icon theme. Registering needs write access to the
// extension folder (root for the system's), which stands for the approval of
// the shell's extension list.
#include <string>

#include "platform/com/Com.h"

namespace shellext {

inline constexpr char kAdapterFileName[] = "libbrimext-nautilus.so";
// The emblems of the first and second overlay (stored; stored and changed
// since), below <module folder>/emblems/<size>x<size>/ with ".png".
inline constexpr const char* kEmblemNames[] = {"emblem-brimvel-stored", "emblem-brimvel-changed"};
inline constexpr int kEmblemSizes[] = {16, 32};

// Where an emblem lies below the module folder.
inline std::string emblemFileName(const char* name, int size) {
    const std::string sizes = std::to_string(size) + "x" + std::to_string(size);
    return "emblems/" + sizes + "/" + name + ".png";
}

struct RegistrationPlaces {
    // Where the library, the adapter and the images lie (its real folder).
    std::string moduleFolder;
    // The file manager's extension folder; never created here.
    std::string extensionFolder;
    // The icon theme (hicolor) that takes the emblems.
    std::string iconTheme;
    // The tool that makes the theme's icon cache anew, by its full path: a
    // registration as root must not run whatever the caller's PATH names.
    std::string iconCacheTool = "/usr/bin/gtk-update-icon-cache";
};

// This library's folder, the extension folder the build found
// (BRIMVEL_NAUTILUS_EXTENSION_DIR overrides it) and the hicolor theme of the
// same prefix (BRIMVEL_ICON_THEME_DIR overrides it).
RegistrationPlaces defaultRegistrationPlaces();

// E_ACCESSDENIED, with nothing written, when the extension folder is missing
// or not writable (not asked under a 9x profile), when other users cannot
// read the adapter (its folders must let everyone through), or when, run as
// root, an emblem is a link or not root's alone; else the first
// failure of linking the adapter (a file there that is not a link is not
// replaced) and installing the emblems, which a profile of major version 4
// or less removes instead. After a registration the theme's icon cache is
// made anew (iconCacheTool, when installed), and the shell hears of the change
// whatever the result.
HRESULT RegisterServer(const RegistrationPlaces& places);
// Removes the link when it points to our adapter and the emblems whose bytes
// are ours; anything else of the same names stays. The icon cache is made
// anew.
HRESULT UnregisterServer(const RegistrationPlaces& places);

}  // namespace shellext
