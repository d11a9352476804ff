#include "CopyFile.h"

#include <algorithm>
#include <chrono>
#include <memory>

#include "BackupInputSource.h"
#include "BackupOutputTarget.h"
#include "ProcessingFilter.h"
#include "ProgressInfo.h"
#include "platform/TextTranslator.h"
#include "shared/Trace.h"

namespace {

constexpr ULONGLONG kProgressInterval = 200;

class CopyRun {
public:
    CopyRun(BackupInputSource& source, BackupOutputTarget& target, ProcessingFilter* filter, ProgressInfo* progress,
            bool storing, const CopyClock& clock)
        : source_(source), target_(target), filter_(filter), progress_(progress), clock_(clock),
          buffer_(std::make_unique<BYTE[]>(2 * kCopyBlockSize)) {
        size_ = source.getSize();
        statusText_ = platform::translateText(storing ? u"MsgStoringItem" : u"MsgRestoringItem");
        itemName_ = storing ? source.getName() : target.getName();
    }

    // False when a write failed.
    bool pass(ULONGLONG length, bool last) {
        uint64_t outputLength = length;
        const BYTE* output = buffer_.get();
        if (filter_) output = filter_->process(buffer_.get(), length, outputLength, last);
        if (outputLength == 0) return true;
        if (!target_.write(output, outputLength)) return false;
        written_ += outputLength;
        return true;
    }

    void report(ULONGLONG done) {
        if (!progress_) return;
        const ULONGLONG now = clock_();
        if (now - lastReport_ <= kProgressInterval && done != size_) return;
        trace(u"copyFile -- progress updating");
        progress_->setProgress(done, statusText_, itemName_);
        lastReport_ = now;
    }

    bool direct() {
        trace(u"copyFile: direct copying");
        for (ULONGLONG offset = 0; offset < size_;) {
            const ULONGLONG length = std::min<ULONGLONG>(kCopyBlockSize, size_ - offset);
            if (!source_.read(buffer_.get(), length, offset)) return false;
            const ULONGLONG next = offset + length;
            if (!pass(length, next == size_)) return false;
            report(next);
            offset = next;
        }
        return true;
    }

    // False when a write failed; `limited` tells whether the limit stopped it.
    // The first pass carries two blocks, every later pass one.
    bool preRead(ULONGLONG spaceLimit, bool& limited) {
        trace(u"copyFile: pre-read copying");
        uint64_t first = 0;
        if (!source_.readNext(buffer_.get(), kCopyBlockSize, first)) return true;
        ULONGLONG read = 0;
        for (bool last = false; !last;) {
            uint64_t second = 0;
            last = !source_.readNext(buffer_.get() + first, kCopyBlockSize, second);
            const ULONGLONG n = first + second;
            read += n;
            first = 0;
            // A limit below the reserve leaves no room at all; it must not
            // wrap around to a limit that is never reached.
            if (spaceLimit != 0 &&
                (spaceLimit < kCopySpaceReserve || written_ + 2 * n >= spaceLimit - kCopySpaceReserve)) {
                last = true;
                limited = true;
            }
            if (!pass(n, last)) return false;
            if (read <= size_) report(read);
        }
        return true;
    }

    ULONGLONG size() const { return size_; }
    ULONGLONG written() const { return written_; }

private:
    BackupInputSource& source_;
    BackupOutputTarget& target_;
    ProcessingFilter* filter_;
    ProgressInfo* progress_;
    const CopyClock& clock_;
    std::unique_ptr<BYTE[]> buffer_;
    ULONGLONG size_ = 0;
    ULONGLONG written_ = 0;
    ULONGLONG lastReport_ = 0;
    CString statusText_;
    CString itemName_;
};

}  // namespace

ULONGLONG copyClockMilliseconds() {
    using namespace std::chrono;
    return static_cast<ULONGLONG>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

int copyFile(BackupInputSource* source, BackupOutputTarget* target, ProcessingFilter* filter, ProgressInfo* progress,
             ULONGLONG* bytesWritten, bool storing, ULONGLONG spaceLimit, const CopyClock& clock) {
    trace(u"copyFile()");
    CopyRun run(*source, *target, filter, progress, storing, clock);
    if (bytesWritten) *bytesWritten = 0;
    if (filter) filter->begin();
    if (progress) progress->setTotal(run.size());
    bool limited = false;
    const bool copied = source->isSequential() ? run.preRead(spaceLimit, limited) : run.direct();
    if (!copied) return 0;
    if (bytesWritten) *bytesWritten = run.written();
    if (run.size() == 0 && !target->write(nullptr, 0)) return 0;
    if (filter) filter->finish();
    return limited ? 2 : 1;
}
