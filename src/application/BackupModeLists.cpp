/*
 * Fills combo boxes with dictionary-translated entries in the given order, or with the 48
 * half-hour times of a day.
 */
#include "application/BackupModeLists.h"

#include "platform/CString.h"
#include "xml/LangDictionary.h"

namespace dialogs {

void AddTranslatedItems(CComboBox& list, const char16_t* const* items, size_t count) {
    for (size_t i = 0; i < count; ++i) list.AddString(CLangDictionary::Translate(items[i]));
}

void AddHalfHours(CComboBox& list) {
    for (int hour = 0; hour < 24; ++hour) {
        // Gives 00:00, 00:30, and so on through 23:30.
        list.AddString(FormatString(u"%02d:00", hour));
        list.AddString(FormatString(u"%02d:30", hour));
    }
}

}  // namespace dialogs
