/*
 * Builds mail-store images and legacy storages the way the older mail item stored them. folderFile
 * puts each message text in a chain of one block, points a message record at it and indexes the
 * records in a tree with fanOut 3. folderTree does the same for folder records. Each calls the
 * damage callback last, so it spoils a finished image and can use the tree root.
 * writeLegacyMailStorage packs the images into one "///E/" item, and expectedWith works out the
 * simulator state a restore of those messages should reach.
 */
#include "OlderMailStorage.h"

#include <set>

#include "LegacyStorageWriter.h"
#include "express/MessagesDBXBackupItem.h"

namespace oldmail {

DbxWriter folderFile(const std::vector<StoredMessage>& messages, const Damage& damage) {
    DbxWriter file;
    std::vector<uint32_t> records;
    for (const StoredMessage& message : messages)
        records.push_back(file.addMessage(message.recordFlags, file.addText({message.text}).front()));
    const uint32_t root = file.addTree(records, 3).root;
    file.setMessageIndex(root, static_cast<uint32_t>(records.size()));
    if (damage) damage(file, root);
    return file;
}

DbxWriter folderTree(const std::vector<std::string>& names, const Damage& damage) {
    DbxWriter file;
    std::vector<uint32_t> records;
    // Indexes start at 2, and every folder gets parent 1, so all of them sit at the top, as the
    // header says.
    uint32_t index = 2;
    for (const std::string& name : names) records.push_back(file.addFolder(index++, 1, name, name + ".dbx"));
    const uint32_t root = file.addTree(records, 3).root;
    file.setFolderIndex(root, static_cast<uint32_t>(records.size()));
    if (damage) damage(file, root);
    return file;
}

std::string mail(const std::string& id, const std::string& body) {
    return "Message-ID: <" + id + "@example.org>\r\nDate: Mon, 1 Jun 2009 10:00:00 +0200\r\nSubject: " + id +
           "\r\n\r\n" + body + "\r\n";
}

void writeLegacyMailStorage(const std::filesystem::path& storageRoot, const std::string& password,
                            const std::vector<StoredFile>& files) {
    fixtures::LegacyItem item{"///E/", "0", "item1", true, true, 0x5F5E1001, {}, {}, std::nullopt, {}};
    for (const StoredFile& file : files) {
        if (!item.additionalInfo.empty()) item.additionalInfo += "|";
        // Entries are joined with "|", each as the sub-item name, ">" and the original file path.
        item.additionalInfo += file.name + ">C:\\Store\\" + file.fileName;
        // The older item kept each file's data as "identity/<name without extension>".
        const std::string dataName =
            file.name.substr(0, file.name.find('/') + 1) + file.fileName.substr(0, file.fileName.rfind('.'));
        item.files.push_back({dataName, std::string(file.content.bytes().begin(), file.content.bytes().end())});
    }
    fixtures::LegacyStorageWriter writer(storageRoot, password);
    writer.add(item);
    writer.writeIndex();
}

testsupport::MailSnapshot expectedWith(testsupport::ExpressMailSim& sim, const std::string& identity,
                                       const std::vector<std::pair<std::string, StoredMessage>>& messages) {
    std::vector<testsupport::MessageRef> added;
    std::set<std::string> folders;
    // This first pass adds each folder once, before any message goes in.
    for (const auto& [folder, message] : messages)
        if (folders.insert(folder).second) sim.addFolder(identity, folder);
    for (const auto& [folder, message] : messages)
        added.push_back(
            sim.addMessage(identity, folder, message.text, OutlookX::ToStoreMessageFlags(message.recordFlags)));
    const testsupport::MailSnapshot expected = sim.snapshot();
    // Once the snapshot is taken, the messages are taken out again, so the simulator is left with
    // the folders emptied for the restore under test.
    for (const testsupport::MessageRef& message : added) sim.deleteMessage(message);
    return expected;
}

}  // namespace oldmail
