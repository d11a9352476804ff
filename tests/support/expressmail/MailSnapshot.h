#pragma once
// A canonical description of every identity's mailbox, for round trips:
// identities by user name ("id <id>" when the name cannot be read), folders
// by path below the store's root ("" is the root folder itself), each
// message as the MD5 of its bytes and its state flags, in any order within
// its folder. Folder and message ids are left out, so a mailbox rebuilt in
// another store compares equal.
#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace testsupport {

struct MessageSnapshot {
    std::string md5;  // upper-case hex
    uint32_t flags = 0;
    // For the diff only: the Message-ID or, without one, the subject.
    std::string label;
    auto operator<=>(const MessageSnapshot&) const = default;
};

struct IdentitySnapshot {
    std::map<std::string, std::multiset<MessageSnapshot>> folders;
    bool operator==(const IdentitySnapshot&) const = default;
};

struct MailSnapshot {
    std::map<std::string, IdentitySnapshot> identities;
    bool operator==(const MailSnapshot&) const = default;
};

// Reads every identity under HKCU "Identities" and its store, when its
// "Store Root" names one that exists; nothing is created.
MailSnapshot takeMailSnapshot();

// One line per difference, naming the identity, the folder and each message
// by its MD5 and label; empty when the snapshots are equal.
std::string diff(const MailSnapshot& expected, const MailSnapshot& actual);

}  // namespace testsupport
