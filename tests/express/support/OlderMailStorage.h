#pragma once
// Older storages whose mail item copied whole mail-store files: folder files
// and folder trees as the older item stored them, and the legacy storage
// that holds them, for the express and the program tests alike.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/DbxWriter.h"
#include "support/expressmail/ExpressMailSim.h"

namespace oldmail {

using dbxfix::DbxWriter;

struct StoredMessage {
    uint32_t recordFlags;
    std::string text;
};

using Damage = std::function<void(DbxWriter& file, uint32_t treeRoot)>;

// A folder file holding the messages in order, then damaged.
DbxWriter folderFile(const std::vector<StoredMessage>& messages, const Damage& damage = {});

// The folder tree of an identity whose folders all sit at the top, then
// damaged.
DbxWriter folderTree(const std::vector<std::string>& names, const Damage& damage = {});

// One stored file of the older item: its sub-item name ("M/Inbox",
// "M/FoldersTreeFile_SYS"), the file it was copied from, and its bytes.
struct StoredFile {
    std::string name;
    std::string fileName;
    DbxWriter content;
};

// A message text with the given id and body.
std::string mail(const std::string& id, const std::string& body);

// Writes, below `storageRoot`, a legacy storage whose "///E/" item holds the
// files, compressed and encrypted with `password`.
void writeLegacyMailStorage(const std::filesystem::path& storageRoot, const std::string& password,
                            const std::vector<StoredFile>& files);

// The simulator's store as it is once the messages are in the identity's
// folders with their flags as the store keeps them; the folders stay in the
// simulator, emptied.
testsupport::MailSnapshot expectedWith(testsupport::ExpressMailSim& sim, const std::string& identity,
                                       const std::vector<std::pair<std::string, StoredMessage>>& messages);

}  // namespace oldmail
