#pragma once
// Failures of a running operation. A BackupError's text is final: the thrower
// has already translated it.
#include "platform/text/CString.h"

class BackupError {
public:
    explicit BackupError(const CString& text, int code = 0) : text(text), code(code) {}
    virtual ~BackupError() = default;

    CString text;
    int code;
};

// The storage medium is unusable: device read or write failures, a full or
// unreadable disc, a lost connection.
class CriticalMediaError : public BackupError {
public:
    using BackupError::BackupError;
};

// The operation cannot go on, but the medium is not to blame (index file,
// restore target, byte sources and targets).
class CriticalGeneralError : public BackupError {
public:
    using BackupError::BackupError;
};

// The required medium or server is not there.
class AbsentMediaError : public BackupError {
public:
    using BackupError::BackupError;
};

// The user or the program stopped the operation.
class CAbortedException {};

// The user chose to skip the current item.
class SkippedException {};
