#pragma once
// How often the update check runs. "Auto Update Check Period" holds one of
// the names.
#include <array>
#include <cstdint>

#include "platform/text/CString.h"

namespace settings {

struct CheckPeriod {
    int id;
    CString name;
    int64_t seconds;
};

// "Never", "StartUp", "Daily", "Weekly", "Monthly", by id.
const std::array<CheckPeriod, 5>& checkPeriods();

// Looks the name up ignoring case; any other name throws
// std::invalid_argument "no such CheckPeriod.".
const CheckPeriod& findCheckPeriod(const CString& name);

}  // namespace settings
