#pragma once
// A test on the emulated Outlook with an installed Outlook 12, a default
// profile with its mailbox, and the MAPI namespace of the object model.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "outlook/OutlookObjectModel.h"
#include "platform/mail/outlookom/OutlookInterfaces.h"
#include "platform/mail/pst/PropValue.h"
#include "support/OutlookSim.h"

namespace testsupport {

class ObjectModelTest : public OutlookSimTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        sim.installOutlook(12);
        mailbox = sim.createProfile();
        _ApplicationPtr app;
        ASSERT_EQ(app.CreateInstance(u"Outlook.Application", nullptr, CLSCTX_LOCAL_SERVER), S_OK);
        ns = app->GetNamespace(u"MAPI");
    }
    void TearDown() override {
        ns = nullptr;
        CoUninitialize();
        OutlookSimTest::TearDown();
    }

    static std::u16string text(const _bstr_t& value) {
        const char16_t* units = value;
        return units ? std::u16string(units, value.length()) : std::u16string();
    }
    static FILETIME at(DATE local) { return *platform::pst::utcFileTime(local); }

    // A store of the profile besides the mailbox; its path.
    CString addStore(const std::u16string& name) {
        CString path;
        sim.addStore(name, platform::pst::StoreFormat::Unicode, path);
        return path;
    }
    // A folder by path ("Inbox/Projects"; empty for the top folder) below the
    // namespace's top folder of that name.
    MAPIFolderPtr folder(const std::u16string& top, const std::u16string& path = u"") {
        MAPIFolderPtr found = FindSubfolder(ns->GetFolders(), top.c_str());
        for (size_t start = 0; found && start < path.size();) {
            const size_t end = std::min(path.find(u'/', start), path.size());
            found = FindSubfolder(found->GetFolders(), path.substr(start, end - start).c_str());
            start = end + 1;
        }
        return found;
    }
    static std::vector<IDispatchPtr> items(const MAPIFolderPtr& folder) {
        std::vector<IDispatchPtr> out;
        const _ItemsPtr all = folder->GetItems();
        for (IDispatchPtr item = all->GetFirst(); item; item = all->GetNext()) out.push_back(item);
        return out;
    }
    // The folder's first item with that subject; null when none.
    static IDispatchPtr item(const MAPIFolderPtr& folder, const std::u16string& subject) {
        for (const IDispatchPtr& i : items(folder)) {
            const _variant_t value = GetDispatchProperty(i, u"Subject");
            if (value.vt == VT_BSTR && text(value.bstrVal) == subject) return i;
        }
        return nullptr;
    }

    CString mailbox;
    _NameSpacePtr ns;
};

}  // namespace testsupport
