#pragma once
// A deterministic icon provider for tests: the icon, index and type name
// follow from the extension (or "folder" for a folder), nothing from the file
// itself.
#include "platform/IconProvider.h"

namespace testsupport {

class TestIconProvider : public platform::IconProvider {
public:
    bool describe(const CString& path, DWORD attributes, UINT flags, platform::ShellItemInfo& info) const override;
};

}  // namespace testsupport
