/*
 * Lists the entries that match a converted pattern: the constructor fills data with the first
 * match, and each next call overwrites it.
 */
#include "FileFinder.h"

#include "ApiErrorText.h"
#include "EasyException.h"
#include "Paths.h"

namespace Util {

FileFinder::FileFinder(const CString& pattern) {
    find_.set(FindFirstFileW(ToSystemPath(pattern), &data));
    if (find_.isInvalid()) throw CEasyException(u"ErrSystem", getApiErrorText(GetLastError()), true);
}

bool FileFinder::next() { return FindNextFileW(find_, &data) != FALSE; }

}  // namespace Util
