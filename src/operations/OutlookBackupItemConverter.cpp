/*
 * Converts a legacy Outlook item into an "msol" record. Its metadata is an XML text listing the
 * item's mail folders with the backup time as an OLE date. Below it goes one chunk record per
 * "outlook*.*" data file. Convert calls MakeRecordData, which sets the member `element` to a fresh
 * root, lets AddFoldersList append to it, serialises and releases it, and clears it again.
 * AddFoldersList is therefore only usable while MakeRecordData holds that root. The record is
 * added to the parent before its chunks, so the chunks attach to the returned planned record.
 */
#include "OutlookBackupItemConverter.h"

#include <xercesc/dom/DOM.hpp>

#include "FileChunkConverter.h"
#include "FolderBackupItemConverter.h"
#include "backup/RecordPadding.h"
#include "backup/StorableItemFactory.h"
#include "platform/files/Wildcard.h"
#include "platform/time/LocalTime.h"
#include "shared/StringUtils.h"
#include "shared/Trace.h"

using namespace xercesc;

namespace old_format_support {
namespace {

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
int64_t daysFromCivil(int64_t year, unsigned month, unsigned day) {
    // Starting the year in March puts the leap day at the year's end. Worked example: 1970-01-01
    // gives year 1969, era 4, yearOfEra 369, dayOfYear 306 and dayOfEra 135080. Then 4·146097 +
    // 135080 − 719468 = 0.
    year -= month <= 2;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<int64_t>(dayOfEra) - 719468;
}

}  // namespace

CString localDateText(int64_t seconds) {
    const std::optional<std::tm> local = platform::localTime(static_cast<time_t>(seconds));
    // Falls back to the text "0" when the time has no local form, rather than throwing.
    if (!local) return u"0";
    // OLE dates count days from 1899-12-30.
    const int64_t days =
        daysFromCivil(local->tm_year + 1900, local->tm_mon + 1, local->tm_mday) - daysFromCivil(1899, 12, 30);
    // Whole days since 1899-12-30 plus the day's fraction. For example, local 1899-12-31 18:00
    // gives 1 + 64800/86400 = 1.75.
    const double date =
        static_cast<double>(days) + (local->tm_hour * 3600 + local->tm_min * 60 + local->tm_sec) / 86400.0;
    // The text is the double's bit pattern read as a 64-bit integer in decimal, not the date's
    // decimal value.
    return int64ToString(doubleToInt64Bits(date));
}

bool OutlookBackupItemConverter::Convert(const DOMElement* legacy, PlannedRecord& parent) {
    if (!legacy) throw std::runtime_error("[ OutlookBackupItemConverter::Convert ] Invalid parameters (NULL pointers)");
    const LegacyItem item = LegacyItem::read(legacy, "OutlookBackupItemConverter::Convert");
    try {
        const std::string data = MakeRecordData(item);
        std::unique_ptr<StorableItem> record(createItemAs<StorableItem>(OutlookItemType, nullptr, false));
        if (!record) throw ConversionError("no record class for Outlook items");
        record->setMetaData(data, u"///O/");
        // parent.add returns the planned record now owning the item, so the chunks are planned
        // beneath it.
        AddFileChunkList(item.storingName, item.encrypted, item.compressed, parent.add(std::move(record)));
        return true;
    } catch (const ConversionError&) {
        throw;
    } catch (const std::exception& error) {
        trace(u"[ OutlookBackupItemConverter::Convert ] catch std::exception, error report : %S", error.what());
        return false;
    }
}

std::string OutlookBackupItemConverter::MakeRecordData(const LegacyItem& item) {
    const xml::DocumentPtr document = xml::createDocument();
    if (!document) throw std::runtime_error("can't create XML document");
    element = document->createElement(u"MicrosoftOutlookBackupItem");
    element->setAttribute(u"name", item.name);
    element->setAttribute(u"backupTime", int64ToString(item.backupTime));
    // Must run while `element` holds the new root, because AddFoldersList appends to it.
    AddFoldersList(item.additionalInfo, item.backupTime, document.get());
    const CString text = xml::writeString(element);
    // The root is released once serialised, and clearing the member keeps later calls from
    // reaching the freed node.
    element->release();
    element = nullptr;
    // Two bytes per UTF-16 unit, rounded up by RoundUpTo16K. The tail stays zero because the
    // string starts zero-filled.
    std::string data(RoundUpTo16K(static_cast<uint32_t>(text.GetLength()) * 2), '\0');
    for (int i = 0; i < text.GetLength(); ++i) {
        // Low byte first, so '<' (0x003C) is stored as 0x3C, 0x00.
        data[2 * i] = static_cast<char>(text[i] & 0xFF);
        data[2 * i + 1] = static_cast<char>(text[i] >> 8);
    }
    return data;
}

void OutlookBackupItemConverter::AddFoldersList(const CString& additionalInfo, int64_t backupTime,
                                                DOMDocument* document) {
    if (!document) throw std::runtime_error("[ OutlookBackupItemConverter::AddFoldersList ] pDoc pointer is NULL");
    DOMElement* list = document->createElement(u"MailFolder");
    std::vector<CString> names;
    tokenize(additionalInfo, u'|', names);
    // One time text is computed and shared by every folder. The outer "MailFolder" element is
    // appended even when no names are found.
    const CString timeText = localDateText(backupTime);
    for (const CString& name : names) {
        DOMElement* folder = document->createElement(u"MailFolder");
        folder->setAttribute(u"last_backup_time", timeText);
        folder->setAttribute(u"name", name);
        list->appendChild(folder);
    }
    element->appendChild(list);
}

void OutlookBackupItemConverter::AddFileChunkList(const CString& storingName, bool encrypted, bool compressed,
                                                  PlannedRecord& itemRecord) {
    for (const auto& [name, isFolder] : listDataEntries(plan, storingName, {})) {
        // Folders and names not matching "outlook*.*" are skipped; for example "mail.pst" is left
        // out.
        if (isFolder || !platform::matchesWildcard(u"outlook*.*", name.view())) continue;
        itemRecord.add(FileChunkConverter(plan).Convert(storingName, RelativePath{{name}}, compressed, encrypted));
    }
}

}  // namespace old_format_support
