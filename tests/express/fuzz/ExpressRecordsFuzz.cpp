#include "ExpressRecordsFuzz.h"

#include <memory>
#include <stdexcept>
#include <string>

#include "backup/StorableItemFactory.h"
#include "express/ExpressRecords.h"
#include "shared/EasyException.h"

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
}
