#pragma once
// The one mapping between the object model's names and MAPI's property tags,
// shared by the MAPI and the object-model facades, and the class and kind
// numbers both derive from message and container classes. Named properties
// have fixed tags from 0x8000 on (docs/architecture.md lists them).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/mail/pst/MapiTags.h"

namespace platform::pst {

struct MappedProperty {
    const char16_t* name;  // the object model's member
    ULONG tag;

    ULONG type() const { return PROP_TYPE(tag); }
};

// Every member the facades read or write, in a fixed order.
const std::vector<MappedProperty>& propertyMap();
// By member name, A-Z folded as the object model's name look-up is; null
// when the name is not mapped.
const MappedProperty* findProperty(std::u16string_view name);

// The object model's `Class` of a message class: IPM.Note 43,
// IPM.Appointment 26, IPM.Contact 40, IPM.DistList 69, IPM.Task 48,
// IPM.TaskRequest 49, IPM.StickyNote 44, IPM.Activity 42, IPM.Post 45,
// REPORT.* 46, IPM.Document* 41, IPM.Remote 47, meeting items 53. A class
// also matches its dotted sub-classes (IPM.Note.SMIME); any other is mail.
LONG objectClassOf(std::u16string_view messageClass);
// A folder's `DefaultItemType` from its container class: 0 mail, 1
// appointment, 2 contact, 3 task, 4 journal, 5 note; mail for any other.
LONG defaultItemTypeOf(std::u16string_view containerClass);
// The folder kind (`GetDefaultFolder`, `Folders.Add`) of a default item type:
// 6, 9, 10, 13, 11, 12; nothing for another value.
std::optional<LONG> folderKindOf(LONG defaultItemType);
// The container class of a folder kind; nothing for a kind that names no
// item type.
std::optional<std::u16string> containerClassOfKind(LONG folderKind);

}  // namespace platform::pst
