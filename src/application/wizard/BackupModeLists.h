#pragma once
// The lists the general settings page and the wizard's options page both
// offer: the file-type filter, the backup mode with its reminder and schedule
// kinds, and the schedule's times.
#include <cstddef>

#include "platform_gui/ui/CComboBox.h"

namespace dialogs {

inline constexpr const char16_t* kFilterItems[] = {u"MsgBackupFilterBackupAllTypes",
                                                   u"MsgBackupFilterBackupOnlySpecified",
                                                   u"MsgBackupFilterExcludeFiles"};
inline constexpr const char16_t* kModeItems[] = {u"LabelManual", u"LabelReminder", u"LabelScheduled",
                                                 u"LabelRealtime"};
// In the order of "Reminder Type" and of the scheduler's "Schedule Type".
inline constexpr const char16_t* kReminderItems[] = {u"ReminderTypeA", u"ReminderTypeB", u"ReminderTypeC",
                                                     u"ReminderTypeD", u"ReminderTypeE"};
inline constexpr const char16_t* kScheduleItems[] = {
    u"ChoiceScheduledA", u"ChoiceScheduledB", u"ChoiceScheduledC", u"ChoiceScheduledD", u"ChoiceScheduledE",
    u"ChoiceScheduledF", u"ChoiceScheduledG", u"ChoiceScheduledH", u"ChoiceScheduledI", u"ChoiceScheduledJ"};

// Adds the first `count` of `items`, translated.
void AddTranslatedItems(CComboBox& list, const char16_t* const* items, size_t count);

template <size_t N>
void AddTranslatedItems(CComboBox& list, const char16_t* const (&items)[N]) {
    AddTranslatedItems(list, items, N);
}

// The schedule's 48 half hours, "00:00" to "23:30"; the index is the stored
// "Schedule Time".
void AddHalfHours(CComboBox& list);

}  // namespace dialogs
