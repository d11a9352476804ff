#pragma once
// A depth-first walk: a folder, then its files, then its sub-folders, the
// last listed first. Only folders and regular files are yielded; links,
// FIFOs, sockets and devices are passed over. Paths are used unchanged.
#include <deque>

#include "platform/files/FindFile.h"
#include "platform/text/CString.h"

namespace FileSystem {

class FileIteratorCallback {
public:
    virtual ~FileIteratorCallback() = default;
    // Whether a found entry is wanted; for a folder, whether it is entered.
    virtual bool accept(const CString& path, const WIN32_FIND_DATAW& data) = 0;
    // Told once, with true, when the listing of a folder has ended.
    virtual void folderDone(bool done) = 0;
};

class FileIterator : public FileIteratorCallback {
public:
    explicit FileIterator(const CString& path, FileIteratorCallback* callback = nullptr);
    ~FileIterator() override;
    FileIterator(const FileIterator&) = delete;
    FileIterator& operator=(const FileIterator&) = delete;

    void next();
    CString getPath() const;
    bool isDirectory() const { return enteringFolder; }
    bool atEnd() const { return atEnd_; }

    bool accept(const CString&, const WIN32_FIND_DATAW&) override { return true; }
    void folderDone(bool) override {}

    // The current entry.
    WIN32_FIND_DATAW findData;

private:
    enum class Listing { NotStarted, Open, Ended };

    bool scan();
    bool examine();
    CString childPath(const char16_t* name) const;
    void closeListing();

    CString folder_;
    HANDLE listingHandle_ = nullptr;
    Listing listing_ = Listing::NotStarted;
    bool singleFile_ = false;
    std::deque<CString> pending;
    bool atEnd_ = false;
    bool enteringFolder = false;
    FileIteratorCallback* callback;
};

}  // namespace FileSystem
