// Item fingerprints on items of the emulated Outlook.
#include "outlook/ItemFingerprint.h"

#include <cstring>
#include <stdexcept>

#include "ObjectModelFixture.h"
#include "platform/mail/pst/PropertyMap.h"

namespace {

using namespace platform::pst;

// Looks up the MAPI tag of a named item member in the property map. The name must exist, because
// the lookup result is dereferenced without a check.
ULONG tagOf(const char16_t* member) {
    return findProperty(member)->tag;
}

// The plain bitwise CRC-32 (reflected 0xEDB88320, initial and final XOR all
// ones), apart from the one under test.
class ReferenceCrc {
public:
    // Folds in each byte one bit at a time. 0u - (crc_ & 1) is all ones when the low bit is set
    // and zero otherwise, so the polynomial is XORed in only after shifting out a 1.
    void add(const void* data, size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i) {
            crc_ ^= bytes[i];
            for (int bit = 0; bit < 8; ++bit) crc_ = (crc_ >> 1) ^ (0xEDB88320u & (0u - (crc_ & 1)));
        }
    }
    void add(DATE date) { add(&date, sizeof date); }
    // Feeds the UTF-16 code units as raw memory, two bytes each, with no terminator.
    void add(const std::u16string& text) { add(text.data(), text.size() * 2); }
    uint32_t value() const { return ~crc_; }

private:
    uint32_t crc_ = 0xFFFFFFFFu;
};

class ItemFingerprintTest : public testsupport::ObjectModelTest {
protected:
    void SetUp() override {
        ObjectModelTest::SetUp();
        sim.addFolder(mailbox, u"Things");
    }
    IDispatchPtr add(const std::u16string& messageClass, const std::u16string& subject, PropertyBag more = {}) {
        more[PR_SUBJECT_W] = subject;
        more[PR_CREATION_TIME] = at(kCreated);
        sim.addItem(mailbox, u"Things", messageClass, more);
        return items(folder(u"Mailbox", u"Things")).back();
    }
    static ItemFingerprint hash(const IDispatchPtr& item) {
        // Starts from non-zero fields, so the checks show that MakeItemHash sets both checksum and
        // time instead of keeping what it was given.
        ItemFingerprint out{1, 1};
        return MakeItemHash(out, item);
    }

    // Three distinct fixed dates, so a test can tell which one the fingerprint took as its time.
    static constexpr DATE kCreated = 45000.25;
    static constexpr DATE kSent = 45001.5;
    static constexpr DATE kReceived = 45001.75;
};

TEST_F(ItemFingerprintTest, EqualMailsHaveEqualFingerprints) {
    const PropertyBag times{{PR_CLIENT_SUBMIT_TIME, at(kSent)}, {PR_MESSAGE_DELIVERY_TIME, at(kReceived)}};
    const ItemFingerprint first = hash(add(u"IPM.Note", u"Minutes", times));
    const ItemFingerprint second = hash(add(u"IPM.Note", u"Minutes", times));
    EXPECT_EQ(first, second);
    // Equal fingerprints must be unordered both ways and different ones ordered one way, so
    // operator< agrees with equality.
    EXPECT_FALSE(first < second || second < first);
    const ItemFingerprint other = hash(add(u"IPM.Note", u"Minutes 2", times));
    EXPECT_EQ(other.time, first.time);
    EXPECT_NE(other.checksum, first.checksum);
    EXPECT_TRUE(first < other || other < first);
}

// For notes and posts with an empty subject, the checksum is the CRC of SentOn followed by
// ReceivedTime, and the time is CreationTime.
TEST_F(ItemFingerprintTest, AnEmptySubjectFeedsOnlyTheTwoDates) {
    for (const char16_t* messageClass : {u"IPM.Note", u"IPM.Post"}) {
        const IDispatchPtr mail =
            add(messageClass, u"", {{PR_CLIENT_SUBMIT_TIME, at(kSent)}, {PR_MESSAGE_DELIVERY_TIME, at(kReceived)}});
        ReferenceCrc crc;
        crc.add(GetDispatchProperty(mail, u"SentOn").date);
        crc.add(GetDispatchProperty(mail, u"ReceivedTime").date);
        const ItemFingerprint print = hash(mail);
        EXPECT_EQ(print.checksum, crc.value()) << CString(messageClass).toUtf8();
        EXPECT_EQ(print.time, GetDispatchProperty(mail, u"CreationTime").date);
    }
}

TEST_F(ItemFingerprintTest, SubjectOnlyTypesWithoutSubjectHaveChecksumZero) {
    // These classes hash only the subject. With an empty subject they give checksum 0 and take
    // CreationTime as the time.
    for (const char16_t* messageClass : {u"IPM.StickyNote", u"IPM.Document", u"IPM.Activity", u"REPORT.IPM.Note.NDR",
                                         u"IPM.Remote", u"IPM.DistList", u"IPM.TaskRequest"}) {
        const IDispatchPtr item = add(messageClass, u"");
        const ItemFingerprint print = hash(item);
        EXPECT_EQ(print.checksum, 0u) << CString(messageClass).toUtf8();
        EXPECT_EQ(print.time, GetDispatchProperty(item, u"CreationTime").date) << CString(messageClass).toUtf8();
    }
    // With a subject, the subject's code units are the checksum's bytes.
    ReferenceCrc crc;
    crc.add(std::u16string(u"Zettel \u00e9"));
    for (const char16_t* messageClass : {u"IPM.StickyNote", u"IPM.TaskRequest"})
        EXPECT_EQ(hash(add(messageClass, u"Zettel \u00e9")).checksum, crc.value()) << CString(messageClass).toUtf8();
}

// Each type hashes its own members in a fixed order. A task hashes DueDate, DateCompleted,
// CardData and then the subject, and uses StartDate as its time. A contact hashes the display name
// and first e-mail address but not the subject. An appointment hashes Start, End and then the
// subject.
TEST_F(ItemFingerprintTest, TypedMembersInOrder) {
    const DATE start = 45010.0;
    const DATE due = 45020.0;
    const IDispatchPtr task = add(u"IPM.Task", u"Report",
                                  {{tagOf(u"StartDate"), at(start)},
                                   {tagOf(u"DueDate"), at(due)},
                                   {tagOf(u"CardData"), std::u16string(u"card")}});
    const ItemFingerprint taskPrint = hash(task);
    EXPECT_EQ(taskPrint.time, GetDispatchProperty(task, u"StartDate").date);
    // Makes sure the start date is not also the creation time, which would let the previous check
    // pass for the wrong reason.
    EXPECT_NE(taskPrint.time, GetDispatchProperty(task, u"CreationTime").date);
    ReferenceCrc taskCrc;
    taskCrc.add(GetDispatchProperty(task, u"DueDate").date);
    taskCrc.add(GetDispatchProperty(task, u"DateCompleted").date);
    taskCrc.add(std::u16string(u"card"));
    taskCrc.add(std::u16string(u"Report"));
    EXPECT_EQ(taskPrint.checksum, taskCrc.value());

    const IDispatchPtr contact = add(u"IPM.Contact", u"Ann",
                                     {{PR_DISPLAY_NAME_W, std::u16string(u"Ann Lee")},
                                      {tagOf(u"Email1Address"), std::u16string(u"ann@example.org")}});
    ReferenceCrc contactCrc;
    contactCrc.add(std::u16string(u"Ann Lee"));
    contactCrc.add(std::u16string(u"ann@example.org"));
    EXPECT_EQ(hash(contact).checksum, contactCrc.value());

    const IDispatchPtr meeting =
        add(u"IPM.Appointment", u"Review", {{tagOf(u"Start"), at(start)}, {tagOf(u"End"), at(due)}});
    ReferenceCrc meetingCrc;
    meetingCrc.add(GetDispatchProperty(meeting, u"Start").date);
    meetingCrc.add(GetDispatchProperty(meeting, u"End").date);
    meetingCrc.add(std::u16string(u"Review"));
    EXPECT_EQ(hash(meeting).checksum, meetingCrc.value());
}

// Meeting requests are refused with a runtime_error carrying a fixed message instead of getting a
// fingerprint.
TEST_F(ItemFingerprintTest, MeetingRequestsCannotBeHashed) {
    const IDispatchPtr item = add(u"IPM.Schedule.Meeting.Request", u"Please");
    try {
        hash(item);
        ADD_FAILURE() << "hashed";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "cannot hash item");
    }
}

}  // namespace
