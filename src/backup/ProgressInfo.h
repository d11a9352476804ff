#pragma once
// What devices, items and the byte copy see of the operation they work for:
// progress, status, the question for a new medium, and abort checks inside
// every call. The operation itself lives above the storage format.
#include <deque>
#include <mutex>
#include <string_view>
#include <utility>

#include "platform/text/CString.h"
#include "platform/text/WinTypes.h"

class ProgressInfo {
public:
    virtual ~ProgressInfo() = default;

    virtual void setTotal(ULONGLONG total) = 0;
    virtual void setProgressValue(ULONGLONG done) = 0;
    // These three throw CAbortedException once the operation is aborted.
    virtual void setProgress(ULONGLONG done, const CString& text1, const CString& text2) = 0;
    virtual void setStatus(const CString& text1, const CString& text2) = 0;
    // Cancel throws CAbortedException.
    virtual void askInsertNewMedia() = 0;

    // The operation's time stamp (FILETIME ticks): when it was made, or for a
    // restore the date of the version it restores.
    ULONGLONG getCreated() const { return created; }

    // The dictionary's text for the key, looked up once per operation: items
    // show the same few status texts for every file.
    const CString& statusText(const char16_t* key);

protected:
    explicit ProgressInfo(ULONGLONG created) : created(created) {}

    ULONGLONG created;

private:
    std::mutex textsLock_;
    std::deque<std::pair<std::u16string_view, CString>> texts_;
};
