/*
 * Builds the exceptions of input sources and output targets. Each message fills the translated
 * "ErrFileSystem" template with the file name and a reason. The reason is the system's text for an
 * error code, or a translated text for a file that shrank or changed while read. Only the changed
 * case sets changedWhileRead_ on the exception.
 */
#include "BackupInputSource.h"
#include "BackupOutputTarget.h"
#include "platform/text/TextTranslator.h"
#include "shared/ApiErrorText.h"

namespace {

// The dictionary text names the file first and the system's reason second,
// like every other "ErrFileSystem" message.
CString fileSystemErrorText(const CString& fileName, DWORD error) {
    return FormatString(platform::translateText(u"ErrFileSystem"), fileName, getApiErrorText(error));
}

}  // namespace

BackupInputSource::Exception::Exception(const CString& fileName, DWORD error)
    : CriticalGeneralError(fileSystemErrorText(fileName, error)) {}

// Takes an already finished message as it stands, without the template.
BackupInputSource::Exception::Exception(const CString& text) : CriticalGeneralError(text) {}

BackupInputSource::Exception BackupInputSource::Exception::shrank(const CString& fileName) {
    return Exception(
        FormatString(platform::translateText(u"ErrFileSystem"), fileName, platform::translateText(u"ErrFileShrank")));
}

BackupInputSource::Exception BackupInputSource::Exception::changed(const CString& fileName) {
    Exception error(FormatString(platform::translateText(u"ErrFileSystem"), fileName,
                                 platform::translateText(u"ErrFileChanged")));
    error.changedWhileRead_ = true;
    return error;
}

BackupOutputTarget::Exception::Exception(const CString& fileName, DWORD error)
    : CriticalGeneralError(fileSystemErrorText(fileName, error)) {}

BackupOutputTarget::Exception::Exception(const CString& text) : CriticalGeneralError(text) {}
