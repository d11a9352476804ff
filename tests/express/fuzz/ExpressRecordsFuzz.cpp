#include "ExpressRecordsFuzz.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "backup/MemoryInputSource.h"
#include "backup/StorableItemFactory.h"
#include "express/ExpressRecords.h"
#include "express/OEBackupItem2.h"
#include "shared/EasyException.h"

namespace {

// Takes every message it is offered and touches each of its bytes, so that
// a read past what the loop was given shows.
class TouchingSink : public OutlookX::OEBackupItem2::MessageSink {
public:
    bool PrepareRestoreMessage(const OutlookX::MessageHeader&, const OutlookX::OEFolderPath&) override { return true; }
    void RestoreMessage(const OutlookX::MessageHeader& header, const void* bytes) override {
        const auto* first = static_cast<const uint8_t*>(bytes);
        last_.assign(first, first + header.size);
    }

private:
    std::vector<uint8_t> last_;
};

// The input as a message data file. Its messages in "Main/Inbox" whose key
// is all zeros are wanted, so inputs grown from the seeds reach the reads.
void fuzzMessageData(const uint8_t* data, size_t size) {
    OutlookX::OEFolderPath inbox;
    inbox.Append(u"Main");
    inbox.Append(u"Inbox");
    OutlookX::MessageMap wanted;
    wanted.Add(inbox, OEStore::MessageKey{});
    MemoryInputSource source(data, size);
    TouchingSink sink;
    try {
        OutlookX::OEBackupItem2::RestoreEntries(source, wanted, sink);
    } catch (const CEasyException&) {
    }
}

}  // namespace

void fuzzExpressRecords(const uint8_t* data, size_t size) {
    static const bool registered = (registerExpressRecords(), true);
    (void)registered;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    for (const DWORD type : expressRecordTypes()) {
        std::unique_ptr<StorableItem> item(createStorableItem(type, nullptr, false));
        if (!item) abort();
        try {
            item->setMetaData(bytes, u"1");
            std::string written;
            CString name;
            item->serialize(written, name);
        } catch (const std::exception&) {
        } catch (const CEasyException&) {
        }
    }
    fuzzMessageData(data, size);
}
