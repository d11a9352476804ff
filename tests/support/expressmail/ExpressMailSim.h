#pragma once
// A small mail client for the express tests: a temporary root holding the
// registry (through XDG_CONFIG_HOME and the machine folder) and the client's
// folder (through XDG_DATA_HOME), the store class installed or not,
// identities with their stores laid out as the client lays them out,
// folders, messages, accounts and the odd states a broken installation
// shows. Changes run in this process or in the child tool express-mailsim.
// Fault points of the store interfaces are armed through it. Every write
// stays below the temporary root.
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "MailSnapshot.h"
#include "MailboxAccess.h"
#include "MessageBuilder.h"
#include "platform/errors/Faults.h"
#include "platform/mail/oestore/StoreFiles.h"
#include "support/TestEnvironment.h"

namespace testsupport {

using expressmail::MessageRef;

// The fault points of the store interfaces and of COM below them.
enum class ExpressPoint {
    CoInitializeEx,
    CoCreateInstance,
    Initialize,
    GetFirstSubFolder,
    OpenFolder,
    CreateFolder,
    GetFolderProperties,
    GetFirstMessage,
    OpenMessageAsStream,
    OpenMessageAsMime,
    Stat,
    Read,
    CreateStream,
    Write,
    CommitStream,
    RegisterNotification,
};
std::string pointName(ExpressPoint point);

// Arms a point for a scope, failing with E_FAIL unless told otherwise.
class ScopedExpressFault {
public:
    explicit ScopedExpressFault(ExpressPoint point,
                                const platform::faults::Rule& rule = platform::faults::Rule::always(E_FAIL))
        : fault_(pointName(point), rule) {}

private:
    platform::faults::ScopedFault fault_;
};

// A transfer on the Read or Write point that stops at byte `byte` of the
// stream and then answers `result` (S_OK: a silently short transfer).
platform::faults::Rule shortTransfer(uint64_t byte, HRESULT result = E_FAIL);

// A child tool holding an identity's store lock; it lets go when the time
// is up or when this object goes, whichever comes first.
class ChildStoreLock {
public:
    ChildStoreLock(pid_t pid, int input);
    ~ChildStoreLock();
    ChildStoreLock(const ChildStoreLock&) = delete;
    ChildStoreLock& operator=(const ChildStoreLock&) = delete;

private:
    pid_t pid_;
    int input_;
};

class ExpressMailSim {
public:
    struct Counters {
        size_t comObjects = 0;
        long openEnumerations = 0;
        unsigned long messagesDelivered = 0;
        unsigned long messagePropsFreed = 0;
        uint64_t messageBytesRead = 0;
        unsigned long messageTableReads = 0;
    };

    // An empty root with the class installed and no identity. Fault points
    // and their counters start disarmed and at zero.
    ExpressMailSim();
    ~ExpressMailSim();
    ExpressMailSim(const ExpressMailSim&) = delete;
    ExpressMailSim& operator=(const ExpressMailSim&) = delete;

    const TempTree& tree() const { return tree_; }

    // The store class's HKCR key.
    void install();
    void uninstall();

    // An identity with its "Username", "Store Root" and an empty store at
    // <mail client folder>/Identities/<id>/Microsoft/Outlook Express; the
    // first one made becomes "Default User ID" and "Last User ID". The id is
    // GUID text, given or made.
    std::string addIdentity(const std::string& userName, std::string id = {});
    std::string storeRoot(const std::string& identity) const;
    void setDefaultUserId(const std::string& identity);
    void setLastUserId(const std::string& identity) { expressmail::setLastUserId(identity); }

    // Odd identities and settings.
    void setUserName(const std::string& identity, const std::string& userName);
    void removeUserName(const std::string& identity);
    void setUserNameDword(const std::string& identity, DWORD value);
    // The text's UTF-16 bytes without the terminating null.
    void setUserNameUnterminated(const std::string& identity, const std::string& userName);
    void removeDefaultUserId();
    void removeLastUserId();
    void removeStoreRoot(const std::string& identity);
    // Any value of the identity's key ("Identities\<id>").
    void setIdentityValue(const std::string& identity, const std::string& name, DWORD type, const std::string& bytes);

    // The folder at `path` ("Inbox/Projects"), made where missing; its id.
    uint32_t addFolder(const std::string& identity, const std::string& path);
    // A sibling below `parentPath` even when one of the name (A-Z folded)
    // exists: the store's raw mode.
    uint32_t addCaseTwin(const std::string& identity, const std::string& parentPath, const std::string& name);
    void deleteFolder(const std::string& identity, const std::string& path) {
        expressmail::deleteFolder(identity, path);
    }

    // Commits a message into an existing folder.
    MessageRef addMessage(const std::string& identity, const std::string& folderPath, const std::string& bytes,
                          uint32_t flags = 0);
    // Messages of `size` bytes each, one per head, the head followed by
    // zeros: sparse files entered with one table write, so a folder of many
    // large messages costs little disk and time.
    std::vector<MessageRef> addLargeMessages(const std::string& identity, const std::string& folderPath,
                                             const std::vector<std::string>& heads, uint32_t size);
    void deleteMessage(const MessageRef& message) { expressmail::deleteMessage(message); }
    void markRead(const MessageRef& message, bool read) { expressmail::markRead(message, read); }
    // Odd stores: the message stays listed without its file; the folder
    // table no longer parses.
    void removeMessageFile(const MessageRef& message);
    void damageFolderTable(const std::string& identity);
    // Holds the store's lock in this process until the guard goes.
    std::unique_ptr<platform::oestore::StoreLock> holdLock(const std::string& identity);

    // The same changes made by the child tool; each returns once it is done.
    MessageRef childAddMessage(const std::string& identity, const std::string& folderPath, const std::string& bytes,
                               uint32_t flags = 0);
    void childDeleteMessage(const MessageRef& message);
    void childMarkRead(const MessageRef& message, bool read);
    void childDeleteFolder(const std::string& identity, const std::string& path);
    void childSetLastUserId(const std::string& identity);
    // Returns once the child holds the lock.
    std::unique_ptr<ChildStoreLock> childHoldLock(const std::string& identity, unsigned ms);

    // Accounts: values under the identity's or (with an empty identity) the
    // root "Software\Microsoft\Internet Account Manager" key, `subkey` below
    // it ("" for the key itself).
    static std::string accountsKey(const std::string& identity);
    void setAccountString(const std::string& identity, const std::string& subkey, const std::string& name,
                          const std::string& value);
    void setAccountDword(const std::string& identity, const std::string& subkey, const std::string& name, DWORD value);
    // Windows Mail's folder (<mail client folder>/Windows Mail) and an
    // account file below it ("sub/x.oeaccount").
    std::string windowsMailFolder() const;
    void addAccountFile(const std::string& relativePath, const std::string& content);

    void armFault(ExpressPoint point, const platform::faults::Rule& rule = platform::faults::Rule::always(E_FAIL));
    void disarmFault(ExpressPoint point);
    unsigned calls(ExpressPoint point) const;
    // How often an Initialize went on to open this identity's store.
    unsigned storeOpens(const std::string& identity) const;
    Counters counters() const;

    MailSnapshot snapshot() const { return takeMailSnapshot(); }

private:
    // Runs the tool with its root and `args`; its standard output, trimmed.
    std::string runTool(const std::vector<std::string>& args);

    TempTree tree_;
    std::vector<std::unique_ptr<ScopedEnv>> environment_;
    unsigned identities_ = 0;
};

}  // namespace testsupport
