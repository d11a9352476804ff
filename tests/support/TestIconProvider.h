#pragma once
// A deterministic icon provider for tests: the icon, index and type name
// follow from the extension (or "folder" for a folder), nothing from the file
// itself; a program icon follows from its id.
#include "platform/shell/IconProvider.h"

namespace testsupport {

class TestIconProvider : public platform::IconProvider {
public:
    bool describe(const CString& path, DWORD attributes, UINT flags, platform::ShellItemInfo& info) const override;
    // A 16x16 icon whose colour is the id.
    HICON programIcon(UINT id) const override;
};

}  // namespace testsupport
