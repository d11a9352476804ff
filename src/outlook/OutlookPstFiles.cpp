/*
 * Prepares the temporary store file a backup fills: names it, writes an empty store in the format
 * the installed Outlook reads, and checks that a file can be read.
 */
#include "OutlookPstFiles.h"

#include "OutlookInstallation.h"
#include "platform/files/FileApi.h"
#include "platform/mail/pst/PstStore.h"
#include "platform/process/Handles.h"
#include "shared/ApiErrorText.h"
#include "shared/EasyException.h"
#include "shared/TempFiles.h"

CString GetTempPstName() {
    return Util::GetTempFileName(u"BVOP");
}

void WritePstTemplate(const CString& path) {
    using platform::pst::StoreFormat;
    // Major version 12 gives the Unicode format; version 10 gives the ANSI one.
    const StoreFormat format = GetOutlookMajorVersion() >= 11 ? StoreFormat::Unicode : StoreFormat::Ansi;
    if (const HRESULT result = platform::pst::PstStore::createTemplateStore(path, format); FAILED(result))
        throw CEasyException(u"ErrFileSystem", path, getApiErrorText(static_cast<DWORD>(result)), true);
}

bool CanOpenForReading(const CString& path) {
    // Only read sharing is allowed, so the open fails while any other handle has the file open for
    // writing.
    const HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
}
