#pragma once
// Reads one file from the server as the storage pipeline reads any source,
// front to back.
#include "TransferChannel.h"
#include "backup/BackupInputSource.h"

class EasyCurl;

namespace FTP {

class FTPDownloader : public BackupInputSource {
public:
    // Sizes the file from its listing line (or, without a size there, asks
    // the server) and starts the download at once. A file that is not there,
    // or a path with a CR, LF or NUL, throws CriticalMediaError; a failed
    // listing throws CEasyException "FTPCantGetFileList".
    FTPDownloader(EasyCurl* connection, const CString& remotePath, bool unixStyle);
    ~FTPDownloader() override;

    uint64_t getSize() override { return static_cast<uint64_t>(size); }
    // Blocks come in stream order: a read at another offset than the end of
    // the last one answers false. Fewer bytes than asked (the transfer failed
    // or the file was shorter than listed) throw CriticalMediaError.
    bool read(BYTE* buffer, uint64_t length, uint64_t offset) override;
    CString getName() override { return name; }
    // Before the end of the file, stops the transfer without an error.
    void close() override;

private:
    bool finish();

    int64_t size = 0;
    TransferChannel channel{false};
    bool closed = false;
    bool errorReported = false;
    CString name;
    uint64_t position = 0;
};

}  // namespace FTP
