#pragma once
// The user's restriction of a backup by file extension: only listed types,
// or every type but the listed ones. Extensions are compared after folding
// both sides to lower case; a file without an extension has the empty one,
// which a list holds when it has an empty piece ("doc,,txt").
#include <memory>
#include <set>

#include "BackupFilter.h"

class ExtBackupFilter : public BackupFilter {
public:
    // The extensions separated by ",", without dots.
    explicit ExtBackupFilter(const CString& extensions);

    // Backs up listed types only.
    bool operator()(const CString& path) override;

    // Files turned down since it was last set to 0.
    int rejected = 0;
    std::set<CString> extensions;

protected:
    bool listed(const CString& path) const;
};

class ExtExcludeBackupFilter : public ExtBackupFilter {
public:
    using ExtBackupFilter::ExtBackupFilter;

    // Backs up every type but the listed ones.
    bool operator()(const CString& path) override;
};

// The filter of the current user's profile, or null when it backs up every
// file type. Throws what reading the settings throws.
std::unique_ptr<ExtBackupFilter> createBackupFilter();
