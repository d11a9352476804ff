#pragma once
// The mailbox work the simulator shares with its child tool: the environment
// below a temporary root, the mail client's registry values and the changes
// to an identity's store, found by identity id and folder path. Folder paths
// are names joined by "/" below the store's root folder ("" is the root);
// a name matches with A-Z folded and the first match in id order wins.
// Failures throw std::runtime_error (or the store's StoreError).
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/mail/oestore/Store.h"
#include "platform/registry/Registry.h"

namespace testsupport::expressmail {

// The XDG variables and the machine configuration folder the simulator
// points below `root`, as (name, value).
std::vector<std::pair<std::string, std::string>> environmentBelow(const std::filesystem::path& root);

// HKCU values as the mail client writes them; strings in UTF-8, stored as
// UTF-16 with their terminating null.
void setString(const std::string& key, const std::string& name, const std::string& value, DWORD type = REG_SZ);
void setDword(const std::string& key, const std::string& name, DWORD value);
void setRawValue(const std::string& key, const std::string& name, DWORD type, const std::string& bytes);
void deleteValue(const std::string& key, const std::string& name);
void deleteKey(const std::string& key);
// A REG_SZ or REG_EXPAND_SZ value ending in its null, else nothing.
std::optional<std::string> readString(const std::string& key, const std::string& name);
std::vector<std::string> subkeys(const std::string& key);

// "Identities\<id>".
std::string identityKey(const std::string& identity);
// The identity's expanded "Store Root"; throws without one.
std::string storeRootOf(const std::string& identity);
// The identity's store; `raw` allows siblings whose names differ only in case.
std::unique_ptr<platform::oestore::Store> openStore(const std::string& identity, bool raw = false);

// The folder at `path`; throws when a component is missing.
uint32_t findFolder(const platform::oestore::Store& store, const std::string& path);
// The folder at `path`, made where missing.
uint32_t makeFolders(platform::oestore::Store& store, const std::string& path);

struct MessageRef {
    std::string identity;
    std::string folderPath;
    uint32_t folder = 0;
    uint32_t id = 0;
};

MessageRef commitMessage(const std::string& identity, const std::string& folderPath, const std::string& bytes,
                         uint32_t flags);
void deleteMessage(const MessageRef& message);
void markRead(const MessageRef& message, bool read);
void deleteFolder(const std::string& identity, const std::string& folderPath);
void setLastUserId(const std::string& identity);

}  // namespace testsupport::expressmail
