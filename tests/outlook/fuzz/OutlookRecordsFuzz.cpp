/*
 * Feeds one fuzz input as the metadata of a fresh item of each record type, then serialises any
 * item that accepts it. The records are registered once per process through the static
 * initialiser. Only std::exception and CEasyException count as handled failures; anything else
 * escapes to the fuzzer.
 */
#include "OutlookRecordsFuzz.h"

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include "backup/StorableItemFactory.h"
#include "outlook/OutlookRecords.h"
#include "shared/EasyException.h"

void fuzzOutlookRecords(const uint8_t* data, size_t size) {
    static const bool registered = (registerOutlookRecords(), true);
    (void)registered;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    for (const DWORD type : {OutlookItemType, OutlookFolderType, Outlook97ItemType}) {
        std::unique_ptr<StorableItem> item(createStorableItem(type, nullptr, false));
        // A null item means the factory had no entry for a registered type, so the run aborts and
        // the fuzzer reports it.
        if (!item) abort();
        try {
            item->setMetaData(bytes, u"Inbox");
            std::string written;
            CString name;
            item->serialize(written, name);
        } catch (const std::exception&) {
        } catch (const CEasyException&) {
        }
    }
}
