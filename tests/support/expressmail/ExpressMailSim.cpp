/*
 * Builds a throwaway mail client for tests and drives it. The constructor points the registry and
 * the client folder at folders below a temporary tree, clears the fault registry and installs the
 * store class. The other methods then write registry values and store files in this process. The
 * child* methods run the express-mailsim tool instead, through spawnTool, readOutput and reap, and
 * return only once it exits or holds the lock. Fault points are addressed by the text pointName
 * gives each ExpressPoint, which is also the key their call counters are kept under.
 */
#include "ExpressMailSim.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "platform/com/ComObject.h"
#include "platform/mail/oestore/MailClientConfig.h"
#include "platform/mail/oestore/StoreCounters.h"
#include "platform/text/Utf.h"

extern char** environ;

namespace testsupport {
namespace {

namespace fs = std::filesystem;
using namespace expressmail;

constexpr const char* kClassKey = "Software\\Classes\\CLSID\\{E70C92A9-4BFD-11D1-8A95-00C04FB951F3}";
constexpr const char* kAccountManager = "Software\\Microsoft\\Internet Account Manager";
// How long the tool may take for one change before the test gives up on it:
// a started sanitizer build on a busy machine has gone past 20 seconds.
constexpr int kToolTimeoutMs = 60000;

// Each UTF-16 code unit is written low byte first, with no null unit added at the end, so "A"
// becomes the two bytes 0x41 0x00.
std::string utf16Unterminated(const std::string& text) {
    std::string bytes;
    for (const char16_t c : platform::utf8ToUtf16(text)) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}

// A started tool with a pipe to its standard input and one from its
// standard output.
struct Spawned {
    pid_t pid = -1;
    int input = -1;
    int output = -1;
};

// The pipes are made with O_CLOEXEC so no spawned process inherits them, but dup2 onto descriptors
// 0 and 1 leaves those copies open in the child. argv[0] is the program itself, and the arguments
// are copied because posix_spawn takes non-const char pointers.
Spawned spawnTool(const std::vector<std::string>& args) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("mail simulator: no pipe");
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        throw std::runtime_error("mail simulator: no pipe");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<char*> argv;
    std::string program = BRIMVEL_EXPRESS_MAILSIM;
    argv.push_back(program.data());
    std::vector<std::string> copies = args;
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    Spawned child;
    const int error = posix_spawn(&child.pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // These ends belong to the child and are closed on every path. If this process kept out[1]
    // open, reads would never see end of file after the child exits.
    close(in[0]);
    close(out[1]);
    if (error != 0) {
        close(in[1]);
        close(out[0]);
        throw std::runtime_error("mail simulator: cannot start " + program);
    }
    child.input = in[1];
    child.output = out[0];
    return child;
}

// Reads the child's output until it closes it, or, with `untilLine`, until
// the first line; gives up after the bound.
std::string readOutput(int fd, bool untilLine) {
    std::string text;
    for (;;) {
        pollfd poller{fd, POLLIN, 0};
        const int ready = poll(&poller, 1, kToolTimeoutMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) throw std::runtime_error("mail simulator: the tool did not answer");
        char buffer[256];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return text;
        text.append(buffer, static_cast<size_t>(n));
        if (untilLine && text.find('\n') != std::string::npos) return text;
    }
}

// Retries waitpid when a signal interrupts it. The result is the exit code, or -1 when the child
// did not exit normally, for example after SIGKILL.
int reap(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

// These texts are the keys platform::faults arms, disarms and counts under. A value outside the
// enum falls through the switch to the logic_error.
std::string pointName(ExpressPoint point) {
    switch (point) {
        case ExpressPoint::CoInitializeEx:
            return "CoInitializeEx";
        case ExpressPoint::CoCreateInstance:
            return "CoCreateInstance";
        case ExpressPoint::Initialize:
            return "IStoreNamespace.Initialize";
        case ExpressPoint::GetFirstSubFolder:
            return "IStoreNamespace.GetFirstSubFolder";
        case ExpressPoint::OpenFolder:
            return "IStoreNamespace.OpenFolder";
        case ExpressPoint::CreateFolder:
            return "IStoreNamespace.CreateFolder";
        case ExpressPoint::GetFolderProperties:
            return "IStoreFolder.GetFolderProperties";
        case ExpressPoint::GetFirstMessage:
            return "IStoreFolder.GetFirstMessage";
        case ExpressPoint::OpenMessageAsStream:
            return "IStoreFolder.OpenMessage.IStream";
        case ExpressPoint::OpenMessageAsMime:
            return "IStoreFolder.OpenMessage.IMimeMessage";
        case ExpressPoint::Stat:
            return "IStream.Stat";
        case ExpressPoint::Read:
            return "IStream.Read";
        case ExpressPoint::CreateStream:
            return "IStoreFolder.CreateStream";
        case ExpressPoint::Write:
            return "IStream.Write";
        case ExpressPoint::CommitStream:
            return "IStoreFolder.CommitStream";
        case ExpressPoint::RegisterNotification:
            return "IStoreFolder.RegisterNotification";
    }
    throw std::logic_error("unknown fault point");
}

platform::faults::Rule shortTransfer(uint64_t byte, HRESULT result) {
    return platform::faults::Rule::always(result).cutAt(byte);
}

ChildStoreLock::ChildStoreLock(pid_t pid, int input) : pid_(pid), input_(input) {}

// The tool's hold-lock loop ends when a read of its input returns end of file. Waiting on the
// child here means the lock is released by the time the destructor returns, and no zombie is left
// behind.
ChildStoreLock::~ChildStoreLock() {
    // Closing its input tells the tool to let go at once.
    close(input_);
    reap(pid_);
}

ExpressMailSim::ExpressMailSim() {
    // Each variable from environmentBelow names a folder below the tree. The folder is made, given
    // owner-only access and exported for the simulator's lifetime. Install and everything after it
    // run later because they write the registry through those folders.
    for (const auto& [name, value] : environmentBelow(tree_.root())) {
        fs::create_directories(value);
        fs::permissions(value, fs::perms::owner_all, fs::perm_options::replace);
        environment_.push_back(std::make_unique<ScopedEnv>(name.c_str(), value));
    }
    // Starts every fault point disarmed and every counter at zero, whatever earlier tests left
    // behind.
    platform::faults::reset();
    install();
}

ExpressMailSim::~ExpressMailSim() {
    platform::faults::reset();
}

void ExpressMailSim::install() {
    // Writing an empty value named "" is enough to create the class key.
    setString(kClassKey, "", "");
}

void ExpressMailSim::uninstall() {
    deleteKey(kClassKey);
}

std::string ExpressMailSim::addIdentity(const std::string& userName, std::string id) {
    if (id.empty()) {
        // The counter fills both number fields, so each call without an id gets its own text
        // within this simulator.
        const unsigned number = ++identities_;
        char text[40];
        snprintf(text, sizeof text, "{5EE3C0DE-%04X-4B1D-8E5A-0000%08X}", number, number * 0x1F3Du);
        id = text;
    }
    // Checked before the identity's own key is written, so the first identity finds Identities
    // empty and becomes both default and last user.
    const bool first = subkeys("Identities").empty();
    setString(identityKey(id), "Username", userName);
    const std::string root = storeRoot(id);
    fs::create_directories(root);
    setString(platform::oestore::identityStoreKey(CString::fromUtf8(id)).toUtf8(), "Store Root", root, REG_EXPAND_SZ);
    // Runs only after the store folder and its Store Root value exist.
    openStore(id);
    if (first) {
        setDefaultUserId(id);
        setLastUserId(id);
    }
    return id;
}

std::string ExpressMailSim::storeRoot(const std::string& identity) const {
    return platform::oestore::mailClientFolder().toUtf8() + "/Identities/" + identity + "/Microsoft/Outlook Express";
}

void ExpressMailSim::setDefaultUserId(const std::string& identity) {
    setString("Identities", "Default User ID", identity);
}

void ExpressMailSim::setUserName(const std::string& identity, const std::string& userName) {
    setString(identityKey(identity), "Username", userName);
}

void ExpressMailSim::removeUserName(const std::string& identity) {
    deleteValue(identityKey(identity), "Username");
}

void ExpressMailSim::setUserNameDword(const std::string& identity, DWORD value) {
    setDword(identityKey(identity), "Username", value);
}

void ExpressMailSim::setUserNameUnterminated(const std::string& identity, const std::string& userName) {
    setRawValue(identityKey(identity), "Username", REG_SZ, utf16Unterminated(userName));
}

void ExpressMailSim::removeDefaultUserId() {
    deleteValue("Identities", "Default User ID");
}

void ExpressMailSim::removeLastUserId() {
    deleteValue("Identities", "Last User ID");
}

void ExpressMailSim::removeStoreRoot(const std::string& identity) {
    deleteValue(platform::oestore::identityStoreKey(CString::fromUtf8(identity)).toUtf8(), "Store Root");
}

void ExpressMailSim::setIdentityValue(const std::string& identity, const std::string& name, DWORD type,
                                      const std::string& bytes) {
    setRawValue(identityKey(identity), name, type, bytes);
}

uint32_t ExpressMailSim::addFolder(const std::string& identity, const std::string& path) {
    return makeFolders(*openStore(identity), path);
}

uint32_t ExpressMailSim::addCaseTwin(const std::string& identity, const std::string& parentPath,
                                     const std::string& name) {
    // The true argument opens the store in the raw mode the header describes, so createFolder adds
    // the sibling even when a name differing only in A-Z case exists.
    const auto store = openStore(identity, true);
    return store->createFolder(findFolder(*store, parentPath), name);
}

MessageRef ExpressMailSim::addMessage(const std::string& identity, const std::string& folderPath,
                                      const std::string& bytes, uint32_t flags) {
    return commitMessage(identity, folderPath, bytes, flags);
}

std::vector<MessageRef> ExpressMailSim::addLargeMessages(const std::string& identity, const std::string& folderPath,
                                                         const std::vector<std::string>& heads, uint32_t size) {
    namespace oestore = platform::oestore;
    const auto store = openStore(identity);
    const uint32_t folder = findFolder(*store, folderPath);
    // The lock covers the whole read, append and replace of the message table, so no other writer
    // can interleave. If the table file is missing, value() throws.
    const oestore::StoreLock lock(store->root(), 0);
    const std::string path = store->folderPath(folder);
    oestore::MessageTable table =
        oestore::parseMessageTable(oestore::readWholeFile(path + "/" + oestore::kMessageTableName).value());
    std::vector<MessageRef> made;
    for (const std::string& head : heads) {
        // Ids continue from the table's nextId, one per head, in the order given.
        const uint32_t id = table.nextId++;
        const fs::path file = fs::path(path) / (std::to_string(id) + ".eml");
        std::ofstream(file, std::ios::binary) << head;
        // Extends the file with zeros up to size, leaving most of it unallocated on file systems
        // with sparse files. A head longer than size is cut to size.
        fs::resize_file(file, size);
        table.rows.push_back({id, 0, size});
        made.push_back(MessageRef{identity, folderPath, folder, id});
    }
    // The table is written once, after every file exists.
    oestore::replaceFile(path, oestore::kMessageTableName, oestore::encodeMessageTable(table));
    return made;
}

void ExpressMailSim::removeMessageFile(const MessageRef& message) {
    // The path is <store root>/<folder id>/<message id>.eml. The table row stays, so the message
    // is still listed.
    fs::remove(fs::path(storeRootOf(message.identity)) / std::to_string(message.folder) /
               (std::to_string(message.id) + ".eml"));
}

void ExpressMailSim::damageFolderTable(const std::string& identity) {
    // The file is truncated and given a few bytes that no longer parse as a folder table.
    std::ofstream(fs::path(storeRootOf(identity)) / "folders.tbl", std::ios::binary | std::ios::trunc) << "BOEF?";
}

std::unique_ptr<platform::oestore::StoreLock> ExpressMailSim::holdLock(const std::string& identity) {
    return std::make_unique<platform::oestore::StoreLock>(storeRootOf(identity), 0);
}

std::string ExpressMailSim::runTool(const std::vector<std::string>& args) {
    // The tool takes the root as its first argument and sets up the same environment from it.
    std::vector<std::string> full{tree_.root().string()};
    full.insert(full.end(), args.begin(), args.end());
    const Spawned child = spawnTool(full);
    // None of the commands run here read input, so closing it at once leaves the child nothing to
    // wait for.
    close(child.input);
    std::string output;
    try {
        output = readOutput(child.output, false);
    } catch (...) {
        close(child.output);
        kill(child.pid, SIGKILL);
        reap(child.pid);
        throw;
    }
    close(child.output);
    // The tool exits 1 on a failure and 2 on a bad call, and both become an exception naming the
    // command.
    if (reap(child.pid) != 0) throw std::runtime_error("mail simulator: the tool failed: " + args.front());
    while (!output.empty() && output.back() == '\n') output.pop_back();
    return output;
}

MessageRef ExpressMailSim::childAddMessage(const std::string& identity, const std::string& folderPath,
                                           const std::string& bytes, uint32_t flags) {
    // The message bytes go through a file below the tree, which the tool reads from its last
    // argument. Once it exits, the folder id is looked up in this process.
    const fs::path file = tree_ / "tool-message";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    const std::string id = runTool({"commit", identity, folderPath, std::to_string(flags), file.string()});
    fs::remove(file);
    return MessageRef{identity, folderPath, findFolder(*openStore(identity), folderPath),
                      static_cast<uint32_t>(std::stoul(id))};
}

void ExpressMailSim::childDeleteMessage(const MessageRef& message) {
    runTool({"delete", message.identity, message.folderPath, std::to_string(message.id)});
}

void ExpressMailSim::childMarkRead(const MessageRef& message, bool read) {
    runTool({"mark", message.identity, message.folderPath, std::to_string(message.id), read ? "read" : "unread"});
}

void ExpressMailSim::childDeleteFolder(const std::string& identity, const std::string& path) {
    runTool({"delete-folder", identity, path});
}

void ExpressMailSim::childSetLastUserId(const std::string& identity) {
    runTool({"last-user", identity});
}

std::unique_ptr<ChildStoreLock> ExpressMailSim::childHoldLock(const std::string& identity, unsigned ms) {
    const Spawned child = spawnTool({tree_.root().string(), "hold-lock", identity, std::to_string(ms)});
    // The guard exists before the wait, so if no line arrives, or the line is wrong, its
    // destructor closes the child's input and reaps the child.
    auto lock = std::make_unique<ChildStoreLock>(child.pid, child.input);
    std::string line;
    try {
        line = readOutput(child.output, true);
    } catch (...) {
        close(child.output);
        throw;
    }
    close(child.output);
    // Only the exact line the tool prints once it holds the lock is accepted.
    if (line != "locked\n") throw std::runtime_error("mail simulator: the tool did not take the lock");
    return lock;
}

std::string ExpressMailSim::accountsKey(const std::string& identity) {
    // With identity "x" the key is "Identities\x\Software\Microsoft\Internet Account Manager".
    // With "" it is the account manager key alone.
    return identity.empty() ? kAccountManager : identityKey(identity) + "\\" + kAccountManager;
}

void ExpressMailSim::setAccountString(const std::string& identity, const std::string& subkey, const std::string& name,
                                      const std::string& value) {
    setString(subkey.empty() ? accountsKey(identity) : accountsKey(identity) + "\\" + subkey, name, value);
}

void ExpressMailSim::setAccountDword(const std::string& identity, const std::string& subkey, const std::string& name,
                                     DWORD value) {
    setDword(subkey.empty() ? accountsKey(identity) : accountsKey(identity) + "\\" + subkey, name, value);
}

std::string ExpressMailSim::windowsMailFolder() const {
    return platform::oestore::mailClientFolder().toUtf8() + "/Windows Mail";
}

void ExpressMailSim::addAccountFile(const std::string& relativePath, const std::string& content) {
    const fs::path file = fs::path(windowsMailFolder()) / relativePath;
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
}

void ExpressMailSim::armFault(ExpressPoint point, const platform::faults::Rule& rule) {
    platform::faults::arm(pointName(point), rule);
}

void ExpressMailSim::disarmFault(ExpressPoint point) {
    platform::faults::disarm(pointName(point));
}

unsigned ExpressMailSim::calls(ExpressPoint point) const {
    return platform::faults::calls(pointName(point));
}

unsigned ExpressMailSim::storeOpens(const std::string& identity) const {
    return platform::faults::calls("IStoreNamespace.Initialize." + identity);
}

// Values read at the moment of the call, to compare before and after.
ExpressMailSim::Counters ExpressMailSim::counters() const {
    const platform::oestore::StoreCounters& store = platform::oestore::storeCounters();
    return Counters{platform::com::liveObjects(), store.openEnumerations, store.messagesDelivered,
                    store.messagePropsFreed,      store.messageBytesRead, store.messageTableReads};
}

}  // namespace testsupport
