#pragma once
// Stores every chunk of the profile's storage anew under another cipher,
// password or compression. Chunks are worked through in batches of bounded
// size: each is read with the old password into a private staging folder,
// stored through the new write pipe together with the index, and only once
// that index is saved are the batch's old chunk files deleted. A run that
// stops anywhere leaves every chunk readable through the index on the device.
// Chunks that cannot be read keep their old file and password; the run then
// ends with an error that counts them.
#include <map>
#include <memory>
#include <vector>

#include "ChunkOperation.h"
#include "OperationType.h"

class BackupInputSource;

class ReencryptOperation : public ChunkOperation {
public:
    ReencryptOperation(std::shared_ptr<Device> device, const CString& profile, const CString& oldPassword,
                       const CString& cipher, const CString& newPassword, bool compress, bool verify);
    ~ReencryptOperation() override;

    // Throws "ErrReencryptFail" on burned discs and disc sets,
    // "MsgReencryptUnreadable" when chunks could not be read.
    void execute() override;
    int getOperationType() override { return OperationReencrypt; }
    void processChunk(FileChunk* chunk, BackupItem* item) override;

    // Decrypted bytes staged before they are stored; a batch ends with the
    // chunk that passes it.
    ULONGLONG batchBytes = 256ULL * 1024 * 1024;

private:
    // A chunk read and waiting to be stored, with where and how it was
    // stored before.
    struct StagedChunk {
        FileChunk* chunk = nullptr;
        std::shared_ptr<BackupInputSource> source;
        CString mediumLabel;
        CString fileName;
        CString md5Hash;
        CString checksum;
        int64_t storedSize = 0;
        bool compressed = false;
        CString cipher;
        void restoreOldLocation() const;
    };
    using ChunkMap = std::multimap<CString, FileChunk*>;

    // Stages chunks from `next` on until the batch is full.
    std::vector<StagedChunk> stageBatch(ChunkMap::iterator& next, const CString& folder);
    // False when the chunk could not be read.
    bool stageChunk(FileChunk& chunk, const CString& folder, StagedChunk& staged);
    bool readChunk(const FileChunk& chunk, const CString& file);
    // False: the password question says to give the chunk up.
    bool askForPassword();
    void storeBatch(std::vector<StagedChunk>& batch);

    bool skipAllPasswordQuestions = false;
    CString oldPassword;
    CString cipher;
    CString newPassword;
    bool compress;
    bool verify;
    ChunkMap chunksByLabel;
    int unreadable = 0;
};
