/*
 * Holds the fixed table between object-model member names and MAPI tags, and derives object class
 * numbers, default item types and folder kinds from class strings. Name look-ups and class matches
 * fold only ASCII a-z, so they ignore case for plain Latin letters and are exact for everything
 * else. Two small tables drive the class functions: one from message classes to Class numbers, and
 * one pairing item types with folder kinds and container classes, read by different columns.
 */
#include "platform/mail/pst/PropertyMap.h"

#include <array>

namespace platform::pst {
namespace {

char16_t foldAZ(char16_t c) {
    // Only ASCII lowercase letters change; other characters, accented ones included, compare as
    // they are.
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

bool equalFolded(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (foldAZ(a[i]) != foldAZ(b[i])) return false;
    return true;
}

// `text` is `cls` or one of its dotted sub-classes.
bool isClassOrSubclass(std::u16string_view text, std::u16string_view cls) {
    // "IPM.Note.SMIME" and "ipm.note" match IPM.Note, but "IPM.Notes" does not, since the
    // character after the class must be a dot.
    if (text.size() < cls.size() || !equalFolded(text.substr(0, cls.size()), cls)) return false;
    return text.size() == cls.size() || text[cls.size()] == u'.';
}

struct ClassNumber {
    std::u16string_view cls;
    LONG number;
};

// Searched in order, first match wins; no entry is a dotted sub-class of another, so
// "IPM.TaskRequest" never matches "IPM.Task".
constexpr std::array kObjectClasses{
    ClassNumber{u"IPM.Note", 43},       ClassNumber{u"IPM.Appointment", 26}, ClassNumber{u"IPM.Contact", 40},
    ClassNumber{u"IPM.DistList", 69},   ClassNumber{u"IPM.TaskRequest", 49}, ClassNumber{u"IPM.Task", 48},
    ClassNumber{u"IPM.StickyNote", 44}, ClassNumber{u"IPM.Activity", 42},    ClassNumber{u"IPM.Post", 45},
    ClassNumber{u"IPM.Document", 41},   ClassNumber{u"IPM.Remote", 47},      ClassNumber{u"IPM.Schedule.Meeting", 53},
};

struct KindClass {
    LONG itemType;
    LONG kind;
    std::u16string_view containerClass;
};

// Each row links a DefaultItemType, a folder kind and a container class; the lookups below each
// start from a different column.
constexpr std::array kFolderKinds{
    KindClass{0, 6, u"IPF.Note"},  KindClass{1, 9, u"IPF.Appointment"}, KindClass{2, 10, u"IPF.Contact"},
    KindClass{3, 13, u"IPF.Task"}, KindClass{4, 11, u"IPF.Journal"},    KindClass{5, 12, u"IPF.StickyNote"},
};

}  // namespace

const std::vector<MappedProperty>& propertyMap() {
    // Built once at the first call. FullName and Name share PR_DISPLAY_NAME_W, so names are unique
    // but tags are not.
    static const std::vector<MappedProperty> map{
        // Every item.
        {u"EntryID", PR_ENTRYID},
        {u"MessageClass", PR_MESSAGE_CLASS_W},
        {u"Subject", PR_SUBJECT_W},
        {u"Body", PR_BODY_W},
        {u"CreationTime", PR_CREATION_TIME},
        {u"LastModificationTime", PR_LAST_MODIFICATION_TIME},
        {u"Importance", PR_IMPORTANCE},
        {u"Sensitivity", PR_SENSITIVITY},
        {u"Size", PR_MESSAGE_SIZE},
        {u"Categories", PROP_TAG(PT_MV_UNICODE, 0x8601)},
        // Mail and posts.
        {u"SentOn", PR_CLIENT_SUBMIT_TIME},
        {u"ReceivedTime", PR_MESSAGE_DELIVERY_TIME},
        {u"FlagStatus", PR_FLAG_STATUS},
        {u"SenderName", PR_SENDER_NAME_W},
        {u"SenderEmailAddress", PR_SENDER_EMAIL_ADDRESS_W},
        {u"To", PR_DISPLAY_TO_W},
        {u"CC", PR_DISPLAY_CC_W},
        // Contacts and distribution lists.
        {u"FullName", PR_DISPLAY_NAME_W},
        {u"FirstName", PR_GIVEN_NAME_W},
        {u"LastName", PR_SURNAME_W},
        {u"CompanyName", PR_COMPANY_NAME_W},
        {u"BusinessTelephoneNumber", PR_BUSINESS_TELEPHONE_NUMBER_W},
        {u"Birthday", PR_BIRTHDAY},
        {u"Anniversary", PR_WEDDING_ANNIVERSARY},
        {u"FileAs", PROP_TAG(PT_UNICODE, 0x8005)},
        {u"Email1DisplayName", PROP_TAG(PT_UNICODE, 0x8080)},
        {u"Email1AddressType", PROP_TAG(PT_UNICODE, 0x8082)},
        {u"Email1Address", PROP_TAG(PT_UNICODE, 0x8083)},
        {u"DLName", PROP_TAG(PT_UNICODE, 0x8053)},
        {u"Members", PROP_TAG(PT_MV_BINARY, 0x8055)},
        // Appointments and their recurrence.
        {u"BusyStatus", PROP_TAG(PT_LONG, 0x8205)},
        {u"Location", PROP_TAG(PT_UNICODE, 0x8208)},
        {u"Start", PROP_TAG(PT_SYSTIME, 0x820D)},
        {u"End", PROP_TAG(PT_SYSTIME, 0x820E)},
        {u"Duration", PROP_TAG(PT_LONG, 0x8213)},
        {u"AllDayEvent", PROP_TAG(PT_BOOLEAN, 0x8215)},
        {u"RecurrencePattern", PROP_TAG(PT_BINARY, 0x8216)},
        {u"IsRecurring", PROP_TAG(PT_BOOLEAN, 0x8223)},
        {u"RecurrenceType", PROP_TAG(PT_LONG, 0x8231)},
        {u"ReminderTime", PROP_TAG(PT_SYSTIME, 0x8502)},
        {u"ReminderSet", PROP_TAG(PT_BOOLEAN, 0x8503)},
        // Links of contacts and appointments: the entry ids of the linked items.
        {u"Links", PROP_TAG(PT_MV_BINARY, 0x8585)},
        // Tasks.
        {u"Status", PROP_TAG(PT_LONG, 0x8101)},
        {u"PercentComplete", PROP_TAG(PT_DOUBLE, 0x8102)},
        {u"StartDate", PROP_TAG(PT_SYSTIME, 0x8104)},
        {u"DueDate", PROP_TAG(PT_SYSTIME, 0x8105)},
        {u"DateCompleted", PROP_TAG(PT_SYSTIME, 0x810F)},
        {u"Complete", PROP_TAG(PT_BOOLEAN, 0x811C)},
        {u"CardData", PROP_TAG(PT_UNICODE, 0x8600)},
        // Journal entries and notes.
        {u"Type", PROP_TAG(PT_UNICODE, 0x8700)},
        {u"Color", PROP_TAG(PT_LONG, 0x8B00)},
        // Folders.
        {u"Name", PR_DISPLAY_NAME_W},
        {u"Description", PR_COMMENT_W},
        {u"StoreID", PR_STORE_ENTRYID},
    };
    return map;
}

const MappedProperty* findProperty(std::u16string_view name) {
    // Linear scan; the first entry whose folded name matches is returned.
    for (const MappedProperty& p : propertyMap())
        if (equalFolded(p.name, name)) return &p;
    return nullptr;
}

LONG objectClassOf(std::u16string_view messageClass) {
    // The prefix test needs at least one character after "REPORT.", so "report.IPM.Note.NDR" gives
    // 46 while "REPORT." alone falls through to mail.
    if (messageClass.size() > 7 && equalFolded(messageClass.substr(0, 7), u"REPORT.")) return 46;
    for (const ClassNumber& c : kObjectClasses)
        if (isClassOrSubclass(messageClass, c.cls)) return c.number;
    // Empty or unknown classes count as mail, 43.
    return 43;
}

LONG defaultItemTypeOf(std::u16string_view containerClass) {
    // "IPF.Task.Custom" gives 3; an empty or unknown class gives 0.
    for (const KindClass& k : kFolderKinds)
        if (isClassOrSubclass(containerClass, k.containerClass)) return k.itemType;
    return 0;
}

std::optional<LONG> folderKindOf(LONG defaultItemType) {
    // 3 gives 13; 6 or -1 give nothing, since only 0 to 5 are item types here.
    for (const KindClass& k : kFolderKinds)
        if (k.itemType == defaultItemType) return k.kind;
    return std::nullopt;
}

std::optional<std::u16string> containerClassOfKind(LONG folderKind) {
    // 13 gives "IPF.Task" and 6 gives "IPF.Note"; a kind outside the table gives nothing.
    for (const KindClass& k : kFolderKinds)
        if (k.kind == folderKind) return std::u16string(k.containerClass);
    return std::nullopt;
}

}  // namespace platform::pst
