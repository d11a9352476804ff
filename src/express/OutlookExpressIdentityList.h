#pragma once
// Every identity of the old mail client that can be read, in the registry's
// order; one whose values cannot be read is left out.
#include <memory>
#include <vector>

#include "OutlookExpressIdentity.h"

namespace OutlookX {

class OutlookExpressIdentityList {
public:
    // Reads the identities at once; without the "Identities" key the list
    // is empty.
    explicit OutlookExpressIdentityList(bool skipScanFiles);

    const std::vector<std::unique_ptr<COutlookExpressIdentity>>& identities() const { return list; }

private:
    std::vector<std::unique_ptr<COutlookExpressIdentity>> list;
    bool SkipScanFiles;
};

}  // namespace OutlookX
