#pragma once
// Converts the legacy index "index.xml" of an old-format storage into the
// storage user's new index, moving every old data file into the chunk folder.
//
// Nothing on the storage changes until every legacy item has been planned
// and every data file checked against its digests. Then the new index is
// written beside the final one, the files are moved, the icons copied, the
// index put in place, and only then "index.xml" removed. A run stopped at
// any point leaves "index.xml" and every data file in its old place or under
// its chunk name, so the next run converts the storage again and finishes.
#include <memory>
#include <vector>

#include <xercesc/dom/DOMDocument.hpp>

#include "ConversionPlan.h"

class BackupMetaData;

namespace old_format_support {

class XMLAdapter {
public:
    // Throws ConversionError for a device without local paths.
    XMLAdapter(std::shared_ptr<Device> device, UpgradeStorageOperation* operation);

    // False when the document is no legacy index or the conversion stopped
    // (bad data, a file that could not be moved, an abort); what was done
    // stays and a later run completes it.
    bool ConvertOldXML(xercesc::DOMDocument* document);
    bool ConvertNode(const xercesc::DOMElement* element, PlannedRecord& parent);

    // The storing names of the legacy items converted by a successful run.
    const std::vector<CString>& convertedItems() const { return converted_; }

private:
    void convert(const xercesc::DOMElement* root);
    // Dates the items a converter added to `parent` from `firstNew` on with
    // the legacy item's store time.
    void recordStoredTime(const PlannedRecord& parent, size_t firstNew, int64_t time);
    void writeIndex(const CString& path);
    void moveFiles();
    void copyIcons();

    std::shared_ptr<Device> device_;
    UpgradeStorageOperation* operation_;
    CString user_;
    std::unique_ptr<ConversionPlan> plan_;
    // Owned by the plan's records; the restore list dates items from it.
    BackupMetaData* metaData_ = nullptr;
    std::vector<CString> converted_;
};

}  // namespace old_format_support
