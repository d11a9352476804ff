/*
 * Writes old-format storages on disk for tests. The constructor makes the root folder, and each
 * add call sends every data file of an item through a pipe of filters. The pipe optionally
 * compresses, then optionally DES-encrypts, then takes MD5 and CRC32 digests of the result. add
 * writes the stored bytes, the two digests as raw bytes and any icon, then remembers the item.
 * writeIndex must come after the adds, since it lists only the items remembered so far in
 * index.xml. Grouped items go under one element per group name.
 */
#include "LegacyStorageWriter.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <stdexcept>

#include <xercesc/dom/DOM.hpp>

#include "backup/CipherFilterFactory.h"
#include "backup/CopyFile.h"
#include "backup/HashingProcessingFilter.h"
#include "backup/MemoryInputSource.h"
#include "backup/MemoryOutputTarget.h"
#include "backup/PipeMaker.h"
#include "backup/ZCompress.h"
#include "shared/HexText.h"
#include "xml/XmlDocument.h"

namespace fixtures {
namespace fs = std::filesystem;
namespace {

// Missing parent folders are made first, so nested paths such as "2020/b.jpg" work. A failed open
// or write leaves the stream failed, so the single check after flush throws for either.
void writeFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

// Turns the hex text a hashing filter produced into raw digest bytes: `count` is 16 for MD5 and 4
// for CRC32.
std::string digestBytes(const CString& hex, size_t count) {
    std::string bytes(count, '\0');
    hexDecode(hex, reinterpret_cast<BYTE*>(bytes.data()), count);
    return bytes;
}

// The bytes as they go to disk, with the hex digests the hashing filters fill in through pointers
// to these members.
struct Stored {
    std::string bytes;
    CString md5;
    CString crc;
};

// Filter order matters: compression runs before encryption, and both hashes come last, so the
// digests cover exactly the bytes written to the data folder. An item with neither flag is stored
// as given.
Stored store(const LegacyItem& item, const std::string& content, const std::string& password) {
    Stored result;
    PipeMaker pipe;
    if (item.compress) pipe.add(std::make_unique<ZCompress>());
    if (item.encrypt) pipe.add(createEncryptFilter(u"DES", CString::fromUtf8(password)));
    pipe.add(std::make_unique<HashingProcessingFilter<CryptoPP::Weak1::MD5>>(&result.md5));
    pipe.add(std::make_unique<HashingProcessingFilter<CryptoPP::CRC32>>(&result.crc));
    MemoryInputSource source(reinterpret_cast<const BYTE*>(content.data()), content.size());
    MemoryOutputTarget target(u"stored");
    // copyFile reports success as 1; any other result aborts the whole storage with an exception.
    if (copyFile(&source, &target, &pipe, nullptr, nullptr, false, 0) != 1)
        throw std::runtime_error("cannot transform the data of " + item.name);
    result.bytes.assign(target.bytes().begin(), target.bytes().end());
    return result;
}

}  // namespace

LegacyStorageWriter::LegacyStorageWriter(fs::path root, std::string password)
    : root_(std::move(root)), password_(std::move(password)) {
    fs::create_directories(root_);
}

// The data folder is made even for an item with no files. Each file's digests go to the same
// relative path under the "_hash" folder. If any write throws, the item is not remembered and the
// index will not list it.
void LegacyStorageWriter::add(const LegacyItem& item) {
    const fs::path data = root_ / item.storingName;
    const fs::path hashes = root_ / (item.storingName + "_hash");
    fs::create_directories(data);
    for (const LegacyDataFile& file : item.files) {
        const Stored stored = store(item, file.content, password_);
        writeFile(data / file.path, stored.bytes);
        writeFile(hashes / (file.path + ".md5"), digestBytes(stored.md5, 16));
        writeFile(hashes / (file.path + ".crc"), digestBytes(stored.crc, 4));
    }
    if (item.icon) writeFile(root_ / (item.storingName + ".dat"), *item.icon);
    items_.push_back(item);
}

void LegacyStorageWriter::writeIndex(const std::string& rootTag) {
    const xml::DocumentPtr document = xml::createDocument();
    xercesc::DOMElement* root = document->createElement(CString::fromUtf8(rootTag));
    root->setAttribute(u"Stamp", u"1");
    document->appendChild(root);
    std::map<std::string, xercesc::DOMElement*> groups;
    for (const LegacyItem& item : items_) {
        xercesc::DOMElement* parent = root;
        if (!item.group.empty()) {
            // The first item of a group creates that group's element under the root, at that point
            // in the order. Later items of the same group reuse it.
            xercesc::DOMElement*& group = groups[item.group];
            if (!group)
                group = static_cast<xercesc::DOMElement*>(
                    root->appendChild(document->createElement(CString::fromUtf8(item.group))));
            parent = group;
        }
        xercesc::DOMElement* element = document->createElement(u"item");
        char time[16];
        // Uppercase hexadecimal without leading zeros, e.g. 0x5F5E1000 becomes "5F5E1000"; 16
        // chars hold any 32-bit value.
        std::snprintf(time, sizeof time, "%X", item.storeTime);
        element->setAttribute(u"name", CString::fromUtf8(item.name));
        element->setAttribute(u"isFile", CString::fromUtf8(item.isFile));
        element->setAttribute(u"storingName", CString::fromUtf8(item.storingName));
        // Flags are written as "-1" for true and "0" for false.
        element->setAttribute(u"compress", item.compress ? u"-1" : u"0");
        element->setAttribute(u"encrypt", item.encrypt ? u"-1" : u"0");
        element->setAttribute(u"storeTime", CString::fromUtf8(time));
        if (!item.additionalInfo.empty())
            element->setAttribute(u"additionalInfo", CString::fromUtf8(item.additionalInfo));
        parent->appendChild(element);
    }
    xml::writeFile(document, CString::fromUtf8((root_ / "index.xml").string()));
}

// Fields follow LegacyItem's order. item1 is a compressed, encrypted file with an icon; item2 is
// an encrypted folder with a nested file; item3 to item5 are mail items. item5's additional info
// pairs "name>path" entries separated by "|". No item sets a group, so all sit directly under the
// root.
std::vector<LegacyItem> sampleLegacyItems() {
    std::vector<LegacyItem> items;
    items.push_back({"C:\\Documents\\report.txt",
                     "-1",
                     "item1",
                     true,
                     true,
                     0x5F5E1000,
                     {},
                     {{"report.txt", "The quarterly report.\n"}},
                     std::string("ICON"),
                     {}});
    items.push_back({"C:\\Documents\\Photos",
                     "0",
                     "item2",
                     false,
                     true,
                     0x5F5E1000,
                     {},
                     {{"a.jpg", std::string(5000, 'a')}, {"2020/b.jpg", std::string(300, 'b')}},
                     std::nullopt,
                     {}});
    items.push_back({"///O/",
                     "0",
                     "item3",
                     true,
                     false,
                     0x5F5E1000,
                     "Inbox|Sent Items",
                     {{"outlook1.pst", "first pst"}, {"outlook2.pst", "second pst"}},
                     std::nullopt,
                     {}});
    items.push_back(
        {"///97/", "0", "item4", false, false, 0x5F5E1000, {}, {{"outlook97.data", "old pst"}}, std::nullopt, {}});
    items.push_back({"///E/",
                     "0",
                     "item5",
                     false,
                     true,
                     0x5F5E1000,
                     "Main Identity/Inbox>C:\\Store\\Inbox.dbx|Main Identity/Folders>C:\\Store\\Folders.dbx",
                     {{"Main Identity/Inbox", "inbox messages"}, {"Main Identity/Folders", "folder tree"}},
                     std::nullopt,
                     {}});
    return items;
}

}  // namespace fixtures
