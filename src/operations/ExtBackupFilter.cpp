/*
 * Parses a comma list of extensions into a lower-cased set and filters paths by the normalized
 * path's extension, counting rejections. createBackupFilter reads the current profile's mode to
 * pick the include or exclude variant, or none at all.
 */
#include "ExtBackupFilter.h"

#include <vector>

#include "settings/FileCategories.h"
#include "settings/Settings.h"
#include "settings/SettingsEnums.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsTools.h"
#include "shared/ItemPath.h"
#include "shared/Paths.h"
#include "shared/StringUtils.h"

ExtBackupFilter::ExtBackupFilter(const CString& text) {
    std::vector<CString> pieces;
    tokenize(text, u',', pieces);
    for (CString& piece : pieces) {
        piece.MakeLower();
        extensions.insert(piece);
    }
}

bool ExtBackupFilter::listed(const CString& path) const {
    CString extension = ItemPath(Util::NormalizePath(path, false)).getExtension();
    extension.MakeLower();
    return extensions.count(extension) != 0;
}

bool ExtBackupFilter::operator()(const CString& path) {
    if (listed(path)) return true;
    ++rejected;
    return false;
}

bool ExtExcludeBackupFilter::operator()(const CString& path) {
    // Inverts listed(): with "exe" listed, "a.exe" is rejected and counted, while "a.txt" passes.
    if (!listed(path)) return true;
    ++rejected;
    return false;
}

std::unique_ptr<ExtBackupFilter> createBackupFilter() {
    using namespace settings;
    const filter_mode mode = get<filter_mode>(keys::BackupFilterMode, kCurrentUserProfile);
    // Any other mode means no filtering and yields null.
    if (mode != FILTER_ONLY_LISTED && mode != FILTER_ALL_BUT_LISTED) return nullptr;
    const tools::FileFilter filter = tools::GetFileFilter(kCurrentUserProfile);
    const CString extensions = FileCategoriesToExtensions(filter.categories, filter.types);
    if (mode == FILTER_ONLY_LISTED) return std::make_unique<ExtBackupFilter>(extensions);
    return std::make_unique<ExtExcludeBackupFilter>(extensions);
}
