#pragma once
// Writes one file to the server as the storage pipeline writes any target.
#include "TransferChannel.h"
#include "backup/BackupOutputTarget.h"

class EasyCurl;

namespace FTP {

class FTPUploader : public BackupOutputTarget {
public:
    // Starts the upload at once, on a connection of its own; the connection's
    // handle is only copied.
    FTPUploader(EasyCurl* connection, const CString& remotePath);
    // Without close (an exception left the copy) the upload is aborted, so a
    // truncated file is never completed as if it were whole.
    ~FTPUploader() override;

    CString getName() override { return name; }
    // A failed transfer throws CriticalMediaError, once per upload.
    bool write(const BYTE* data, uint64_t length) override;
    void close() override;

private:
    void checkError();

    TransferChannel channel{true};
    bool closed = false;
    bool errorReported = false;
    CString name;
};

}  // namespace FTP
