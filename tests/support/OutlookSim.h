#pragma once
// A small Outlook for the mail tests: a temporary registry (HKCU and HKLM) and
// folder, an installed Outlook, a MAPI profile with PST stores, their folders
// and items, and the emulated Outlook's state (running, the files it holds,
// its disconnect delay). Every write stays below its temporary roots. Fault
// points are armed through it; each facade documents its own.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/com/ComVariant.h"
#include "platform/errors/Faults.h"
#include "platform/mail/pst/MailProfile.h"
#include "platform/mail/pst/PstStore.h"
#include "support/TestEnvironment.h"

namespace testsupport {

// A mailbox as its folders and items, with every property and attachment;
// entry ids are left out, so a copy of a mailbox in another store is equal.
struct ItemSnapshot {
    std::u16string messageClass;
    platform::pst::PropertyBag properties;
    std::vector<platform::pst::PropertyBag> attachments;
    bool operator==(const ItemSnapshot&) const = default;
};

struct FolderSnapshot {
    std::u16string containerClass;
    // Ordered by content, so that equal folders compare equal whatever the
    // order the items were made in.
    std::vector<ItemSnapshot> items;
    bool operator==(const FolderSnapshot&) const = default;
};

struct MailboxSnapshot {
    // By path: the folder names from the store's top folder down, joined by "/".
    std::map<std::u16string, FolderSnapshot> folders;
    bool operator==(const MailboxSnapshot&) const = default;
};

// One line per difference (folders, items by class, creation time and
// subject, properties by tag); empty when the snapshots are equal.
std::string diff(const MailboxSnapshot& expected, const MailboxSnapshot& actual);

class OutlookSim {
public:
    struct Counters {
        size_t comObjects = 0;
        long mapiBuffers = 0;
        long adviseConnections = 0;
        size_t heldFiles = 0;
        unsigned outlookStarts = 0;
        unsigned long saves = 0;
        // Message stores the MAPI facade opened.
        unsigned long storeOpens = 0;
    };

    OutlookSim();
    ~OutlookSim();
    OutlookSim(const OutlookSim&) = delete;
    OutlookSim& operator=(const OutlookSim&) = delete;

    const TempTree& tree() const { return tree_; }

    // Registers Outlook of a major version: the install keys (InstallRoot, or
    // "Office\8.0" "BinDirPath" for 8), a stand-in outlook.exe carrying the
    // version, the automation server's class keys and CurVer, the mail client
    // and MAPI keys, and the user's Office key.
    void installOutlook(int version);
    CString outlookExe() const { return outlookExe_; }

    // Makes a profile and makes it the default, with a default mailbox store
    // holding the standard folders; its PST path.
    CString createProfile(const std::u16string& name = u"Outlook", const std::u16string& mailbox = u"Mailbox");
    // Adds a PST to the default profile; its service UID.
    platform::pst::ServiceUid addStore(const std::u16string& displayName, platform::pst::StoreFormat format,
                                       CString& path);
    // Makes the store of `service` the profile's default store and every
    // other one not.
    void setDefaultStore(const platform::pst::ServiceUid& service);
    // Takes a store out of the default profile (the file stays).
    void removeStore(const platform::pst::ServiceUid& service);
    // Deletes a store's file and leaves it in the profile: a ghost.
    void deleteStoreFile(const CString& path);
    // An Outlook 97 profile "Microsoft Outlook" under the 9x or the NT key
    // with one personal-folders service for `pstPath`.
    void createOutlook97Profile(const CString& pstPath, bool ntKey);
    CString defaultStorePath() const { return defaultStore_; }

    std::shared_ptr<platform::pst::PstStore> open(const CString& store) const;
    // A folder below the store's top folder by path ("Inbox/Projects"; empty
    // for the top folder itself); made where missing.
    platform::pst::NodeId addFolder(const CString& store, const std::u16string& path,
                                    const std::u16string& containerClass = u"IPF.Note");
    // An item written as given, times included; times not given are now.
    platform::pst::NodeId addItem(const CString& store, const std::u16string& folderPath,
                                  const std::u16string& messageClass, const platform::pst::PropertyBag& properties,
                                  const std::vector<platform::pst::PropertyBag>& attachments = {});
    // A mail arriving in the default store's Inbox now.
    platform::pst::NodeId deliverMail(const std::u16string& subject, const platform::pst::PropertyBag& more = {});

    // The user starts and quits Outlook; the host follows before these return.
    // Quitting disconnects every object of the object model.
    void startOutlook();
    void quitOutlook();
    // Outlook sends an event of any DISPID, without arguments, to every
    // object-model sink of that event interface.
    void fireEvent(const IID& events, DISPID id);
    // "PSTDisconnectDelay" of the installed version.
    void setDisconnectDelay(DWORD seconds);

    void armFault(const std::string& point, const platform::faults::Rule& rule);
    Counters counters() const;

    MailboxSnapshot snapshot(const CString& store) const;

    CString path(const std::string& relative) const { return tree_.at(relative); }

private:
    void setRunning(DWORD running);

    TempTree tree_;
    ScopedEnv config_;
    ScopedEnv system_;
    int version_ = 0;
    CString outlookExe_;
    CString defaultStore_;
    int storeNumber_ = 0;
};

// The base of every mail test: at the end, COM objects, MAPI buffers and
// advise connections must be back to zero.
class OutlookSimTest : public ::testing::Test {
protected:
    void TearDown() override;

    OutlookSim sim;
};

}  // namespace testsupport
