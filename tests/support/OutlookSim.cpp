/*
 * Builds a mail environment for tests inside a private directory tree. It writes the registry keys
 * and the program file that make a mail client look installed, creates profiles and store files
 * through MailProfile and PstStore, fills stores with folders, items and attachments, and switches
 * the client's running state. Each change to the profile or to the running state is followed by a
 * refresh of the host singleton. snapshot() reads a store back into a MailboxSnapshot, and diff()
 * reports line by line how two snapshots differ. The fixture's TearDown checks the leak counters
 * after each test.
 */
#include "OutlookSim.h"

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <tuple>

#include "platform/com/ComObject.h"
#include "platform/com/ModuleVersion.h"
#include "platform/mail/outlookom/Events.h"
#include "platform/mail/outlookom/OutlookApplication.h"
#include "platform/mail/pst/MailCounters.h"
#include "platform/mail/pst/OutlookHost.h"
#include "platform/text/Utf.h"
#include "platform/time/Clock.h"
#include "platform/time/FileTime.h"

namespace testsupport {
namespace {

using namespace platform::pst;
namespace fs = std::filesystem;

std::u16string u16(const std::string& text) {
    return platform::utf8ToUtf16(text);
}
std::string u8(std::u16string_view text) {
    return platform::utf16ToUtf8(text);
}

// Creates the key, with any missing parents, or opens it if it exists; every error throws, and the
// caller closes the handle.
HKEY createKey(HKEY root, const std::u16string& path) {
    HKEY key = nullptr;
    const LONG error = RegCreateKeyExW(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                                       &key, nullptr);
    if (error != ERROR_SUCCESS) throw std::runtime_error("OutlookSim: cannot create key " + u8(path));
    return key;
}

// REG_SZ data is little-endian UTF-16 ending in a null, so each char16_t goes low byte first and
// two zero bytes end it: "ab" becomes 61 00 62 00 00 00. A null name sets the key's default value.
void setString(HKEY root, const std::u16string& path, const char16_t* name, const std::u16string& value) {
    const HKEY key = createKey(root, path);
    std::string bytes;
    for (const char16_t c : value) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    bytes.append(2, '\0');
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()));
    RegCloseKey(key);
}

// Writes the value low byte first, the layout REG_DWORD expects: 0x01020304 is stored as 04 03 02
// 01.
void setDword(HKEY root, const std::u16string& path, const char16_t* name, DWORD value) {
    const HKEY key = createKey(root, path);
    const BYTE bytes[4] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8), static_cast<BYTE>(value >> 16),
                           static_cast<BYTE>(value >> 24)};
    RegSetValueExW(key, name, 0, REG_DWORD, bytes, 4);
    RegCloseKey(key);
}

// Turns a failing HRESULT into an exception naming the step, so every store call in this file
// either succeeds or ends the test.
void check(HRESULT hr, const char* what) {
    if (FAILED(hr)) throw std::runtime_error(std::string("OutlookSim: ") + what + " failed");
}

constexpr const char16_t* kOutlookClsid = u"{0006F03A-0000-0000-C000-000000000046}";

// Computed properties that name the store (entry ids) are no part of a
// mailbox's content.
void dropIdentity(PropertyBag& bag) {
    bag.erase(PR_ENTRYID);
    bag.erase(PR_PARENT_ENTRYID);
}

// Turns any property value into short text for diff messages and item identities. Strings are
// quoted, times are shown as their tick count, binaries and lists are shown only by size, and
// numbers are printed with a unary plus so that a char-sized integer prints as a number rather
// than as a character.
std::string describe(const PropValue& value) {
    std::ostringstream out;
    std::visit(
        [&out](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::u16string>) {
                out << '"' << u8(v) << '"';
            } else if constexpr (std::is_same_v<T, std::string>) {
                out << '"' << v << '"';
            } else if constexpr (std::is_same_v<T, FILETIME>) {
                out << "filetime " << platform::fileTimeToTicks(v);
            } else if constexpr (std::is_same_v<T, Binary>) {
                out << "binary of " << v.size() << " bytes";
            } else if constexpr (std::is_same_v<T, std::vector<Binary>> ||
                                 std::is_same_v<T, std::vector<std::u16string>>) {
                out << v.size() << " values";
            } else if constexpr (std::is_same_v<T, bool>) {
                out << (v ? "true" : "false");
            } else {
                out << +v;
            }
        },
        value);
    return out.str();
}

// Tags print as eight hex digits: tag 255 prints as 0x000000FF.
std::string hexTag(ULONG tag) {
    char text[16];
    snprintf(text, sizeof text, "0x%08X", tag);
    return text;
}

// What pairs an item with its counterpart in another snapshot.
std::tuple<std::u16string, std::string, std::string> identity(const ItemSnapshot& item) {
    // A missing property counts as empty text, so items without a subject or creation time still
    // pair by class.
    auto text = [&item](ULONG tag) {
        const auto it = item.properties.find(tag);
        return it == item.properties.end() ? std::string() : describe(it->second);
    };
    return {item.messageClass, text(PR_CREATION_TIME), text(PR_SUBJECT_W)};
}

std::string itemName(const std::u16string& folder, const ItemSnapshot& item) {
    const auto [cls, created, subject] = identity(item);
    return u8(folder) + ": item " + u8(cls) + " " + subject + " (" + created + ")";
}

// Reports each tag of expected that actual lacks or holds with a different value, then each tag
// only actual has; equal bags add nothing to out.
void diffBags(const std::string& where, const PropertyBag& expected, const PropertyBag& actual, std::string& out) {
    for (const auto& [tag, value] : expected) {
        const auto it = actual.find(tag);
        if (it == actual.end())
            out += where + ": property " + hexTag(tag) + " missing\n";
        else if (!(it->second == value))
            out += where + ": property " + hexTag(tag) + " is " + describe(it->second) + ", expected " +
                   describe(value) + "\n";
    }
    for (const auto& [tag, value] : actual)
        if (!expected.count(tag)) out += where + ": property " + hexTag(tag) + " not expected\n";
}

}  // namespace

// Walks the expected folders in map order. Within a folder, each expected item takes the first
// unused actual item with the same class, creation time and subject, so duplicates pair one to
// one. Leftover actual items and folders are reported as not expected. An empty result means the
// snapshots match.
std::string diff(const MailboxSnapshot& expected, const MailboxSnapshot& actual) {
    std::string out;
    for (const auto& [path, folder] : expected.folders) {
        const auto found = actual.folders.find(path);
        if (found == actual.folders.end()) {
            out += u8(path) + ": folder missing\n";
            continue;
        }
        if (found->second.containerClass != folder.containerClass)
            out += u8(path) + ": container class is " + u8(found->second.containerClass) + ", expected " +
                   u8(folder.containerClass) + "\n";
        // Pointers into actual's items, from which each match is removed once it is used.
        std::vector<const ItemSnapshot*> unmatched;
        for (const ItemSnapshot& item : found->second.items) unmatched.push_back(&item);
        for (const ItemSnapshot& item : folder.items) {
            const auto match = std::find_if(unmatched.begin(), unmatched.end(),
                                            [&item](const ItemSnapshot* a) { return identity(*a) == identity(item); });
            if (match == unmatched.end()) {
                out += itemName(path, item) + " missing\n";
                continue;
            }
            const ItemSnapshot& other = **match;
            // Erasing the match keeps a second expected item with the same identity from pairing
            // with it again.
            unmatched.erase(match);
            diffBags(itemName(path, item), item.properties, other.properties, out);
            // Attachments are compared by position only when the counts agree; otherwise only the
            // count is reported.
            if (item.attachments.size() != other.attachments.size()) {
                out += itemName(path, item) + ": " + std::to_string(other.attachments.size()) +
                       " attachments, expected " + std::to_string(item.attachments.size()) + "\n";
                continue;
            }
            for (size_t i = 0; i < item.attachments.size(); ++i)
                diffBags(itemName(path, item) + " attachment " + std::to_string(i), item.attachments[i],
                         other.attachments[i], out);
        }
        for (const ItemSnapshot* extra : unmatched) out += itemName(path, *extra) + " not expected\n";
    }
    for (const auto& [path, folder] : actual.folders)
        if (!expected.folders.count(path)) out += u8(path) + ": folder not expected\n";
    return out;
}

// Sets the two configuration variables to directories in the tree and creates those directories.
// It then clears armed faults and shuts the host down, so nothing from an earlier test is still
// held.
OutlookSim::OutlookSim()
    : config_("XDG_CONFIG_HOME", (tree_.root() / "config").string()),
      system_("BRIMVEL_SYSTEM_CONFIG_DIR", (tree_.root() / "system").string()) {
    fs::create_directories(tree_.root() / "config");
    fs::create_directories(tree_.root() / "system");
    platform::faults::reset();
    OutlookHost::instance().shutdown();
}

// Shuts the host down and clears the faults again, so the next test starts from the same state.
OutlookSim::~OutlookSim() {
    OutlookHost::instance().shutdown();
    platform::faults::reset();
}

// Makes the mail client look installed at `version`. It writes an executable in the tree that
// carries the version in the top 16 bits of its 64-bit version value, records the install path
// under the version's key (directly for version 8, under an install-root subkey otherwise),
// registers the automation class with that executable as its local server, and adds the system
// mail-client keys.
void OutlookSim::installOutlook(int version) {
    version_ = version;
    const std::u16string number = u16(std::to_string(version));
    const fs::path folder = tree_.root() / "Program Files" / "Microsoft Office" / ("Office" + std::to_string(version));
    fs::create_directories(folder);
    outlookExe_ = CString(u16((folder / "outlook.exe").string()).c_str());
    if (!platform::writeStandInModule(outlookExe_, static_cast<uint64_t>(version) << 48))
        throw std::runtime_error("OutlookSim: cannot write the stand-in outlook.exe");
    const std::u16string office = u"Software\\Microsoft\\Office\\" + number + u".0";
    if (version == 8)
        setString(HKEY_LOCAL_MACHINE, office, u"BinDirPath", u16(folder.string()));
    else
        setString(HKEY_LOCAL_MACHINE, office + u"\\Outlook\\InstallRoot", u"Path", u16(folder.string()));

    const std::u16string progId = u"Outlook.Application." + number;
    setString(HKEY_CLASSES_ROOT, u"Outlook.Application\\CurVer", nullptr, progId);
    setString(HKEY_CLASSES_ROOT, u"Outlook.Application\\CLSID", nullptr, kOutlookClsid);
    setString(HKEY_CLASSES_ROOT, progId + u"\\CLSID", nullptr, kOutlookClsid);
    const std::u16string clsid = std::u16string(u"CLSID\\") + kOutlookClsid;
    setString(HKEY_CLASSES_ROOT, clsid + u"\\LocalServer32", nullptr, outlookExe_.GetString());
    setString(HKEY_CLASSES_ROOT, clsid + u"\\ProgID", nullptr, progId);

    setString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Clients\\Mail", nullptr, u"Microsoft Outlook");
    setString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Clients\\Mail\\Microsoft Outlook", u"DLLPathEx",
              u16((folder / "msmapi32.dll").string()));
    setString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows Messaging Subsystem", u"MAPIX", u"1");
    // Creating and closing these keys only makes sure they exist; they hold no values.
    RegCloseKey(createKey(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows Messaging Subsystem\\MSMapiApps"));
    RegCloseKey(createKey(HKEY_CURRENT_USER, office + u"\\Outlook"));
}

// Creates the named profile and makes it the default, adds a new Unicode store file as a service,
// and creates the standard mailbox folders in that store. It then marks the profile's first listed
// service as the default store and returns the store's path.
CString OutlookSim::createProfile(const std::u16string& name, const std::u16string& mailbox) {
    MailProfile profile(name);
    if (profile.create() != ERROR_SUCCESS || MailProfile::setDefaultProfile(name) != ERROR_SUCCESS)
        throw std::runtime_error("OutlookSim: cannot create the profile");
    // addStore works on the default profile, so the profile is made the default before this call.
    addStore(mailbox, StoreFormat::Unicode, defaultStore_);
    check(open(defaultStore_)->createMailboxFolders(), "createMailboxFolders");
    const auto services = profile.services();
    check(
        profile.setServiceProperties(services.front().uid, {{PR_DEFAULT_STORE, true}}) == ERROR_SUCCESS ? S_OK : E_FAIL,
        "marking the default store");
    return defaultStore_;
}

// Each store gets a new numbered file in the tree (store1.pst, store2.pst and so on), whose path
// is written back through `path`. The service records the file's path and the store's uid as its
// record key, and is not marked as the default.
ServiceUid OutlookSim::addStore(const std::u16string& displayName, StoreFormat format, CString& path) {
    const auto profile = MailProfile::defaultProfile();
    if (!profile) throw std::runtime_error("OutlookSim: no default profile");
    fs::create_directories(tree_.root() / "mail");
    path = CString(u16((tree_.root() / "mail" / ("store" + std::to_string(++storeNumber_) + ".pst")).string()).c_str());
    check(PstStore::createStore(path, format, displayName), "createStore");
    // The store is opened once to read its uid, which is copied into a Binary for the service's
    // record key.
    const Binary storeUid = [&] {
        const auto uid = open(path)->uid();
        return Binary(uid.begin(), uid.end());
    }();
    ServiceUid service{};
    MailProfile target = *profile;
    const LONG error = target.addService({{PR_SERVICE_NAME_A, std::string("MSUPST MS")},
                                          {PR_DISPLAY_NAME_W, displayName},
                                          {PR_PST_PATH_A, path.toUtf8()},
                                          {PR_RECORD_KEY, storeUid},
                                          {PR_DEFAULT_STORE, false}},
                                         service);
    if (error != ERROR_SUCCESS) throw std::runtime_error("OutlookSim: cannot add the service");
    // The host re-reads the profile, so the new store is visible to it at once.
    OutlookHost::instance().refresh();
    return service;
}

void OutlookSim::setDefaultStore(const ServiceUid& service) {
    auto profile = MailProfile::defaultProfile();
    if (!profile) throw std::runtime_error("OutlookSim: no default profile");
    // Every service is written, so only the named one ends up marked as the default; a uid not in
    // the profile leaves none marked.
    for (const MailService& s : profile->services())
        if (profile->setServiceProperties(s.uid, {{PR_DEFAULT_STORE, s.uid == service}}) != ERROR_SUCCESS)
            throw std::runtime_error("OutlookSim: cannot mark the default store");
    OutlookHost::instance().refresh();
}

void OutlookSim::removeStore(const ServiceUid& service) {
    auto profile = MailProfile::defaultProfile();
    if (!profile || profile->removeService(service) != ERROR_SUCCESS)
        throw std::runtime_error("OutlookSim: no such service");
    OutlookHost::instance().refresh();
}

// Without an error code, fs::remove on a missing file returns false instead of throwing, so
// deleting twice does not fail.
void OutlookSim::deleteStoreFile(const CString& path) {
    fs::remove(path.toUtf8());
}

// Writes a profile of the older layout, under either the NT profiles key or the 9x one, holding a
// single store service that points at pstPath.
void OutlookSim::createOutlook97Profile(const CString& pstPath, bool ntKey) {
    MailProfile profile(u"Microsoft Outlook", ntKey ? MailProfile::kProfilesKey : MailProfile::kProfilesKey9x);
    ServiceUid service{};
    if (profile.create() != ERROR_SUCCESS ||
        profile.addService({{PR_SERVICE_NAME_A, std::string("MSPST MS")}, {PR_PST_PATH_A, pstPath.toUtf8()}},
                           service) != ERROR_SUCCESS)
        throw std::runtime_error("OutlookSim: cannot create the Outlook 97 profile");
}

// Opens the store afresh on each call and throws when it fails; callers hold the pointer only for
// one operation.
std::shared_ptr<PstStore> OutlookSim::open(const CString& store) const {
    std::shared_ptr<PstStore> opened;
    check(PstStore::open(store, opened), "open");
    return opened;
}

// Walks the slash-separated path below the top of the message folders, calling createFolder for
// each part and going down into the folder it returns. "a/b" handles "a" under the top, then "b"
// under "a". An empty path returns the top folder itself.
NodeId OutlookSim::addFolder(const CString& storePath, const std::u16string& path,
                             const std::u16string& containerClass) {
    const auto store = open(storePath);
    NodeId node = 0;
    check(store->roleFolder(FolderRole::IpmSubtree, node), "roleFolder");
    size_t start = 0;
    while (start < path.size()) {
        // find gives npos after the last part, and min turns that into the end of the string.
        const size_t end = std::min(path.find(u'/', start), path.size());
        NodeId child = 0;
        check(store->createFolder(node, path.substr(start, end - start), containerClass, child), "createFolder");
        node = child;
        start = end + 1;
    }
    return node;
}

NodeId OutlookSim::addItem(const CString& storePath, const std::u16string& folderPath,
                           const std::u16string& messageClass, const PropertyBag& properties,
                           const std::vector<PropertyBag>& attachments) {
    // The folder path goes through addFolder, so a folder missing from the store is made before
    // the save.
    const NodeId folder = addFolder(storePath, folderPath);
    const auto store = open(storePath);
    NodeId node = 0;
    check(store->saveMessage(node, folder, messageClass, properties), "saveMessage");
    for (const PropertyBag& attachment : attachments) {
        NodeId a = 0;
        check(store->addAttachment(node, attachment, a), "addAttachment");
    }
    // The times given win over the ones the save stamped.
    PropertyBag times;
    // Only these two tags are written again, and only when the caller gave them; the write comes
    // after the attachments were added.
    for (const ULONG tag : {PR_CREATION_TIME, PR_LAST_MODIFICATION_TIME})
        if (const auto it = properties.find(tag); it != properties.end()) times[tag] = it->second;
    if (!times.empty()) check(store->writeProperties(node, times), "writeProperties");
    return node;
}

// Saves a new note in the default store's inbox. The subject always replaces any subject in
// `more`, while the submit and delivery times default to the clock's current time only when `more`
// lacks them, since emplace leaves an existing key alone.
NodeId OutlookSim::deliverMail(const std::u16string& subject, const PropertyBag& more) {
    const FILETIME now = platform::clock().now();
    PropertyBag properties = more;
    properties[PR_SUBJECT_W] = subject;
    properties.emplace(PR_CLIENT_SUBMIT_TIME, now);
    properties.emplace(PR_MESSAGE_DELIVERY_TIME, now);
    const auto store = open(defaultStore_);
    NodeId inbox = 0;
    check(store->roleFolder(FolderRole::Inbox, inbox), "roleFolder");
    NodeId node = 0;
    check(store->saveMessage(node, inbox, u"IPM.Note", properties), "saveMessage");
    return node;
}

// Writes the running flag where the host reads it, then refreshes the host so the change applies
// at once.
void OutlookSim::setRunning(DWORD running) {
    setDword(HKEY_CURRENT_USER, OutlookHost::kStateKey, OutlookHost::kRunningValue, running);
    OutlookHost::instance().refresh();
}

void OutlookSim::startOutlook() {
    setRunning(1);
}

void OutlookSim::quitOutlook() {
    // Quitting ends the automation's objects too, whoever started Outlook.
    platform::outlookom::quitOutlook();
    setRunning(0);
}

void OutlookSim::fireEvent(const IID& events, DISPID id) {
    platform::outlookom::fireEvent(events, id);
}

// Writes the disconnect delay under the installed version's key, so it needs an install first.
void OutlookSim::setDisconnectDelay(DWORD seconds) {
    if (!version_) throw std::runtime_error("OutlookSim: Outlook is not installed");
    setDword(HKEY_CURRENT_USER, u"Software\\Microsoft\\Office\\" + u16(std::to_string(version_)) + u".0\\Outlook\\PST",
             u"PSTDisconnectDelay", seconds);
}

void OutlookSim::armFault(const std::string& point, const platform::faults::Rule& rule) {
    platform::faults::arm(point, rule);
}

// Gathers the live COM objects, the mail layer's counters and the host's file and start counts
// into one value.
OutlookSim::Counters OutlookSim::counters() const {
    Counters c;
    c.comObjects = platform::com::liveObjects();
    c.mapiBuffers = mailCounters().mapiBuffers;
    c.adviseConnections = mailCounters().adviseConnections;
    c.heldFiles = OutlookHost::instance().heldFiles();
    c.outlookStarts = OutlookHost::instance().starts();
    c.saves = mailCounters().saves;
    c.storeOpens = mailCounters().storeOpens;
    return c;
}

// Walks the folder tree from the store's root with an explicit stack, giving each folder a slash
// path that starts at the root's children. Entry ids are dropped from items and attachments, so
// stores with the same content give equal snapshots.
MailboxSnapshot OutlookSim::snapshot(const CString& storePath) const {
    const auto store = open(storePath);
    MailboxSnapshot shot;
    NodeId root = 0;
    check(store->roleFolder(FolderRole::Root, root), "roleFolder");
    std::vector<std::pair<NodeId, std::u16string>> pending{{root, u""}};
    while (!pending.empty()) {
        const auto [node, prefix] = pending.back();
        pending.pop_back();
        std::vector<FolderInfo> subfolders;
        check(store->subfolders(node, subfolders), "subfolders");
        for (const FolderInfo& f : subfolders) {
            // Direct children of the root get their bare name; deeper folders get parent/child.
            const std::u16string path = prefix.empty() ? f.name : prefix + u"/" + f.name;
            FolderSnapshot& folder = shot.folders[path];
            folder.containerClass = f.containerClass;
            std::vector<MessageInfo> messages;
            check(store->messages(f.node, messages), "messages");
            for (const MessageInfo& m : messages) {
                ItemSnapshot item{m.messageClass, {}, {}};
                check(store->properties(m.node, item.properties), "properties");
                dropIdentity(item.properties);
                std::vector<NodeId> attachments;
                check(store->attachments(m.node, attachments), "attachments");
                for (const NodeId a : attachments) {
                    PropertyBag bag;
                    check(store->properties(a, bag), "properties");
                    dropIdentity(bag);
                    item.attachments.push_back(std::move(bag));
                }
                folder.items.push_back(std::move(item));
            }
            // Items are sorted by identity so they come in a fixed order whatever order the store
            // returns them in, which keeps diff's messages in a stable order too.
            std::sort(folder.items.begin(), folder.items.end(),
                      [](const ItemSnapshot& a, const ItemSnapshot& b) { return identity(a) < identity(b); });
            pending.emplace_back(f.node, path);
        }
    }
    return shot;
}

// Runs after each test that uses the fixture and fails it if COM objects, MAPI buffers or advise
// connections outlived the test; the other counters are not checked here.
void OutlookSimTest::TearDown() {
    const OutlookSim::Counters c = sim.counters();
    EXPECT_EQ(c.comObjects, 0u) << "COM objects left alive";
    EXPECT_EQ(c.mapiBuffers, 0) << "MAPI buffers not freed";
    EXPECT_EQ(c.adviseConnections, 0) << "advise connections left";
}

}  // namespace testsupport
