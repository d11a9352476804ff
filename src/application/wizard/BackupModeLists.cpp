#include "application/wizard/BackupModeLists.h"

#include "platform/text/CString.h"
#include "platform/text/LocaleTexts.h"
#include "settings/DateTimeTexts.h"
#include "xml/LangDictionary.h"

namespace dialogs {

void AddTranslatedItems(CComboBox& list, const char16_t* const* items, size_t count) {
    for (size_t i = 0; i < count; ++i) list.AddString(CLangDictionary::Translate(items[i]));
}

void AddHalfHours(CComboBox& list) {
    // The times as the lists write the times of day beside their dates.
    const int format = dateTimeFormat();
    for (int hour = 0; hour < 24; ++hour) {
        list.AddString(CString(platform::texts::timeOfDay(hour, 0, format)));
        list.AddString(CString(platform::texts::timeOfDay(hour, 30, format)));
    }
}

}  // namespace dialogs
