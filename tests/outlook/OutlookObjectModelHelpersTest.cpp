/*
 * Checks the Outlook object-model helpers against a simulated Outlook 12 installation reached
 * through COM automation. The fixture enters COM for each test, creates a profile, and reaches the
 * MAPI namespace through a locally started Outlook.Application. The tests then walk the default
 * store's folders and items and feed them to GetItemClass, GetDistListCreationTime and
 * GetDispatchProperty. A hand-written IDispatch whose reads always fail covers the helpers'
 * failure paths.
 */
#include "outlook/OutlookObjectModel.h"

#include <gtest/gtest.h>

#include "platform/com/ComObject.h"
#include "platform/mail/outlookom/OutlookApplication.h"
#include "platform/mail/pst/PropertyMap.h"
#include "support/OutlookSim.h"

namespace {

using namespace platform::pst;

// An object whose properties cannot be read: the name is unknown or the read
// fails.
class Unreadable final : public platform::com::ComImpl<IDispatch> {
public:
    // knowsNames picks which of the two failure paths a property read takes: with false the name
    // lookup fails, with true the lookup succeeds and Invoke then fails.
    explicit Unreadable(bool knowsNames) : knowsNames_(knowsNames) {}
    HRESULT GetTypeInfoCount(UINT* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    // A dispid is written even when the name is reported unknown, so callers must go by the
    // returned HRESULT, not by ids.
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID* ids) override {
        *ids = 1;
        return knowsNames_ ? S_OK : DISP_E_UNKNOWNNAME;
    }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_FAIL; }

private:
    bool knowsNames_;
};

class OutlookObjectModelHelpers : public testsupport::OutlookSimTest {
protected:
    // COM is entered as a single-threaded apartment before the simulator installs Outlook and
    // creates the profile the tests read from.
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        sim.installOutlook(12);
        mailbox_ = sim.createProfile();
    }
    void TearDown() override {
        // COM is left before the base class tears the simulation down, the reverse of the order
        // SetUp used.
        CoUninitialize();
        testsupport::OutlookSimTest::TearDown();
    }
    _NameSpacePtr ns() {
        _ApplicationPtr app;
        // EXPECT rather than ASSERT, since gtest's fatal assertions only work in functions
        // returning void; a failed CreateInstance still marks the test failed.
        EXPECT_EQ(app.CreateInstance(u"Outlook.Application", nullptr, CLSCTX_LOCAL_SERVER), S_OK);
        return app->GetNamespace(u"MAPI");
    }

    CString mailbox_;
};

TEST_F(OutlookObjectModelHelpers, ItemClassPerMessageClass) {
    struct Case {
        const char16_t* messageClass;
        long expected;
    };
    // Each message class is also stored as its item's subject, which is how the loop below finds
    // the expected class for each item it enumerates.
    const Case cases[] = {{u"IPM.Note", 43},           {u"IPM.Appointment", 26}, {u"IPM.Contact", 40},
                          {u"IPM.DistList", 69},       {u"IPM.TaskRequest", 49}, {u"IPM.Task", 48},
                          {u"IPM.StickyNote", 44},     {u"IPM.Activity", 42},    {u"IPM.Post", 45},
                          {u"IPM.Document", 41},       {u"IPM.Remote", 47},      {u"IPM.Schedule.Meeting", 53},
                          {u"REPORT.IPM.Note.NDR", 46}};
    sim.addFolder(mailbox_, u"Things");
    for (const Case& c : cases)
        sim.addItem(mailbox_, u"Things", c.messageClass, {{PR_SUBJECT_W, std::u16string(c.messageClass)}});
    MAPIFolderPtr things;
    // The folder is found by name among the subfolders of the default store's root.
    const _FoldersPtr folders = GetDefaultStoreRoot(ns())->GetFolders();
    for (MAPIFolderPtr f = folders->GetFirst(); f; f = folders->GetNext())
        if (std::u16string(f->GetName()) == u"Things") things = f;
    ASSERT_TRUE(things);
    const _ItemsPtr all = things->GetItems();
    size_t seen = 0;
    for (IDispatchPtr item = all->GetFirst(); item; item = all->GetNext()) {
        const _variant_t text = GetDispatchProperty(item, u"Subject");
        ASSERT_EQ(text.vt, VT_BSTR);
        const std::u16string subject(text.bstrVal);
        for (const Case& c : cases)
            if (subject == c.messageClass) {
                EXPECT_EQ(GetItemClass(item), c.expected) << CString(subject).toUtf8();
            }
        DATE created = 0;
        // Only for the IPM.DistList item is the call expected to return true and to fill created
        // with a positive date.
        EXPECT_EQ(GetDistListCreationTime(item, created), subject == u"IPM.DistList") << CString(subject).toUtf8();
        if (subject == u"IPM.DistList") {
            EXPECT_GT(created, 0.0);
        }
        ++seen;
    }
    // Counting guards against the loop seeing fewer items than the thirteen added.
    EXPECT_EQ(seen, std::size(cases));
}

TEST_F(OutlookObjectModelHelpers, UnreadablePropertiesAreEmpty) {
    // Both failure paths of Unreadable must give an empty variant and a class of -1; a null object
    // must give -1 as well.
    for (bool knowsNames : {false, true}) {
        IDispatchPtr object(new Unreadable(knowsNames), false);
        EXPECT_EQ(GetDispatchProperty(object, u"Class").vt, VT_EMPTY);
        EXPECT_EQ(GetItemClass(object), -1);
    }
    EXPECT_EQ(GetItemClass(nullptr), -1);
}

TEST_F(OutlookObjectModelHelpers, DefaultStoreRootHoldsTheInbox) {
    const MAPIFolderPtr root = GetDefaultStoreRoot(ns());
    ASSERT_TRUE(root);
    bool inbox = false;
    const _FoldersPtr folders = root->GetFolders();
    for (MAPIFolderPtr f = folders->GetFirst(); f; f = folders->GetNext())
        inbox = inbox || std::u16string(f->GetName()) == u"Inbox";
    EXPECT_TRUE(inbox);
}

}  // namespace
