/*
 * Holds a fixed table of update-check periods and looks them up by name, ignoring case.
 */
#include "CheckPeriod.h"

#include <stdexcept>

namespace settings {

const std::array<CheckPeriod, 5>& checkPeriods() {
    // Never is 36500 days in seconds rather than a special value; StartUp is zero and Monthly is
    // 30 days.
    static const std::array<CheckPeriod, 5> periods{{
        {0, u"Never", 36500LL * 86400},
        {1, u"StartUp", 0},
        {2, u"Daily", 86400},
        {3, u"Weekly", 7 * 86400},
        {4, u"Monthly", 30 * 86400},
    }};
    return periods;
}

const CheckPeriod& findCheckPeriod(const CString& name) {
    for (const CheckPeriod& period : checkPeriods()) {
        if (period.name.CompareNoCase(name) == 0) return period;
    }
    throw std::invalid_argument("no such CheckPeriod.");
}

}  // namespace settings
