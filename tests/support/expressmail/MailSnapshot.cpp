/*
 * Captures and compares the mail state the simulator leaves behind. takeMailSnapshot walks every
 * identity in the registry and records each store folder by its slash-joined path, as a multiset
 * of its messages. Each message is kept as the MD5 of its bytes, its flags and a label taken from
 * its headers. diff compares an expected and an actual snapshot and returns one text line per
 * difference, so an empty result means they match.
 */
#include "MailSnapshot.h"

// Crypto++ exposes MD5 only in its Weak namespace, which this macro enables before md5.h is
// included.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <cryptopp/md5.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <vector>

#include "MailboxAccess.h"
#include "platform/mail/oestore/MessageHeaders.h"

namespace testsupport {
namespace {

using namespace expressmail;
using platform::oestore::Store;

// The result is 32 upper-case hex digits, two per digest byte, high nibble first.
std::string md5Hex(const std::string& bytes) {
    CryptoPP::Weak::MD5 md5;
    unsigned char digest[CryptoPP::Weak::MD5::DIGESTSIZE];
    md5.CalculateDigest(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    static const char* const kHex = "0123456789ABCDEF";
    std::string text;
    for (const unsigned char byte : digest) {
        text += kHex[byte >> 4];
        text += kHex[byte & 0xF];
    }
    return text;
}

std::string labelOf(const std::string& bytes) {
    if (auto id = platform::oestore::headerField(bytes, "Message-ID")) return "Message-ID " + *id;
    if (auto subject = platform::oestore::headerField(bytes, "Subject")) return "Subject " + *subject;
    return "no Message-ID or Subject";
}

// Indexing folders[path] records the folder even when it holds no messages, so an empty folder
// still counts in diff. The root's path is "", its children are "Inbox", and theirs are
// "Inbox/Projects".
void addFolder(const Store& store, uint32_t id, const std::string& path, IdentitySnapshot& out) {
    std::multiset<MessageSnapshot>& messages = out.folders[path];
    for (const platform::oestore::MessageRow& row : store.messages(id)) {
        const std::string bytes = store.readMessage(id, row.id);
        messages.insert(MessageSnapshot{md5Hex(bytes), row.flags, labelOf(bytes)});
    }
    for (const platform::oestore::FolderRow& child : store.subfolders(id))
        addFolder(store, child.id, path.empty() ? child.name : path + "/" + child.name, out);
}

// An identity whose store root cannot be resolved, or whose root has no folders.tbl, yields an
// empty snapshot with no folders.
IdentitySnapshot snapshotOf(const std::string& identity) {
    IdentitySnapshot snapshot;
    std::string root;
    try {
        root = storeRootOf(identity);
    } catch (const std::runtime_error&) {
        return snapshot;
    }
    if (!std::filesystem::exists(std::filesystem::path(root) / "folders.tbl")) return snapshot;
    const Store store(root);
    addFolder(store, platform::oestore::kRootFolderId, "", snapshot);
    return snapshot;
}

std::string describe(const MessageSnapshot& message) {
    std::ostringstream out;
    out << "message " << message.md5 << " (" << message.label << ") flags 0x" << std::hex << message.flags;
    return out.str();
}

void diffFolder(const std::string& where, const std::multiset<MessageSnapshot>& expected,
                const std::multiset<MessageSnapshot>& actual, std::ostringstream& out) {
    std::vector<MessageSnapshot> missing, unexpected;
    // Both ranges come sorted from the multisets, and copies are counted: two expected copies
    // against one actual copy leave one copy missing.
    std::set_difference(expected.begin(), expected.end(), actual.begin(), actual.end(), std::back_inserter(missing));
    std::set_difference(actual.begin(), actual.end(), expected.begin(), expected.end(), std::back_inserter(unexpected));
    // The label comes from the message bytes, so a missing and an unexpected entry with the same
    // MD5 differ only in flags. They are reported once, as a flag change, and the pair is
    // consumed.
    for (const MessageSnapshot& message : missing) {
        const auto changed = std::find_if(unexpected.begin(), unexpected.end(),
                                          [&](const MessageSnapshot& other) { return other.md5 == message.md5; });
        if (changed != unexpected.end()) {
            out << where << ": " << describe(message) << " has flags 0x" << std::hex << changed->flags << std::dec
                << "\n";
            unexpected.erase(changed);
        } else {
            out << where << ": " << describe(message) << " missing\n";
        }
    }
    for (const MessageSnapshot& message : unexpected) out << where << ": " << describe(message) << " unexpected\n";
}

}  // namespace

MailSnapshot takeMailSnapshot() {
    MailSnapshot snapshot;
    for (const std::string& identity : subkeys("Identities")) {
        const std::optional<std::string> user = readString(identityKey(identity), "Username");
        // Identities are keyed by their Username string, or by "id <identity>" when none can be
        // read. Two identities with the same user name share one entry, and the later one replaces
        // the earlier.
        snapshot.identities[user ? *user : "id " + identity] = snapshotOf(identity);
    }
    return snapshot;
}

std::string diff(const MailSnapshot& expected, const MailSnapshot& actual) {
    std::ostringstream out;
    for (const auto& [user, identity] : expected.identities) {
        const auto other = actual.identities.find(user);
        if (other == actual.identities.end()) {
            out << "identity " << user << " missing\n";
            continue;
        }
        for (const auto& [path, messages] : identity.folders) {
            // For the root folder this is "<user>/", because its path is empty.
            const std::string where = user + "/" + path;
            const auto folder = other->second.folders.find(path);
            if (folder == other->second.folders.end())
                out << where << ": folder missing\n";
            else
                diffFolder(where, messages, folder->second, out);
        }
        for (const auto& entry : other->second.folders)
            if (!identity.folders.count(entry.first)) out << user << "/" << entry.first << ": folder unexpected\n";
    }
    for (const auto& entry : actual.identities)
        if (!expected.identities.count(entry.first)) out << "identity " << entry.first << " unexpected\n";
    return out.str();
}

}  // namespace testsupport
