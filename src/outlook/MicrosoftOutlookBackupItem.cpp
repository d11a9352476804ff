#include "MicrosoftOutlookBackupItem.h"

#include <stdexcept>

#include <xercesc/dom/DOM.hpp>

#include "MailItemUnavailable.h"
#include "backup/BackupStorageInfo.h"
#include "backup/FileChunk.h"
#include "backup/RecordPadding.h"
#include "operations/ChunkOperation.h"
#include "shared/EasyException.h"
#include "shared/StringUtils.h"
#include "xml/XmlDocument.h"

using namespace xercesc;

namespace Outlook {
namespace {

constexpr char16_t kItemPath[] = u"///O/";

CString attribute(const DOMElement* element, const char16_t* name) {
    return CString(element->getAttribute(name));
}

bool hasAttribute(const DOMElement* element, const char16_t* name) {
    return element->getAttributeNode(name) != nullptr;
}

CString dateText(double date) {
    return int64ToString(doubleToInt64Bits(date));
}
double dateOf(const CString& text) {
    return int64BitsToDouble(toInt64(text));
}

DOMElement* appendElement(DOMDocument& document, DOMElement& parent, const char16_t* tag) {
    DOMElement* element = document.createElement(tag);
    parent.appendChild(element);
    return element;
}

void writeTree(DOMDocument& document, DOMElement& root, const std::list<MailFolderEntry>& folders,
               const std::map<CString, OutlookFolderState>& states) {
    DOMElement* list = appendElement(document, root, u"MailFoldersList");
    for (const MailFolderEntry& entry : folders) {
        DOMElement* folder = appendElement(document, *list, u"MailFolder");
        folder->setAttribute(u"name", entry.name);
        folder->setAttribute(u"last_backup_time", dateText(entry.time));
        folder->setAttribute(u"old_count", int64ToString(entry.old_count));
    }
    DOMElement* subfolders = appendElement(document, root, u"Subfolders");
    for (const auto& [path, state] : states) {
        DOMElement* subfolder = appendElement(document, *subfolders, u"Subfolder");
        subfolder->setAttribute(u"mailpath", path);
        subfolder->setAttribute(u"time", dateText(state.time));
        subfolder->setAttribute(u"old_count", int64ToString(state.old_count));
    }
}

// The bytes of whole UTF-16 code units before the first zero unit.
std::string textBeforePadding(const std::string& data) {
    size_t end = 0;
    while (end + 1 < data.size() && (data[end] != 0 || data[end + 1] != 0)) end += 2;
    return data.substr(0, end);
}

template <class Visit>
void forEachElement(const DOMNode* parent, const char16_t* tag, Visit visit) {
    if (!parent || parent->getNodeType() != DOMNode::ELEMENT_NODE) return;
    DOMNodeList* found = static_cast<const DOMElement*>(parent)->getElementsByTagName(tag);
    for (XMLSize_t i = 0; i < found->getLength(); ++i) visit(static_cast<const DOMElement*>(found->item(i)));
}

}  // namespace

MicrosoftOutlookBackupItem::MicrosoftOutlookBackupItem(BackupStorageInfo* storage) : OutlookBackupItem(storage) {
    path = kItemPath;
}

MicrosoftOutlookBackupItem::MicrosoftOutlookBackupItem(const CString& path, BackupStorageInfo* storage)
    : OutlookBackupItem(path, storage) {}

MicrosoftOutlookBackupItem::~MicrosoftOutlookBackupItem() = default;

void MicrosoftOutlookBackupItem::serialize(std::string& data, CString& name) {
    name = kItemPath;
    const xml::DocumentPtr document = xml::createDocument();
    if (!document) throw std::runtime_error("[ MicrosoftOutlookBackupItem::serialize ] can't create XML document");
    DOMElement* root = document->createElement(u"MicrosoftOutlookBackupItem");
    writeTree(*document, *root, folders, folderStates);
    const CString text = xml::writeString(root);
    root->release();
    data.assign(RoundUpTo16K(static_cast<uint32_t>(text.GetLength()) * 2), '\0');
    for (int i = 0; i < text.GetLength(); ++i) {
        const char16_t unit = text[i];
        data[2 * i] = static_cast<char>(unit & 0xFF);
        data[2 * i + 1] = static_cast<char>(unit >> 8);
    }
}

void MicrosoftOutlookBackupItem::setMetaData(const std::string& data, const CString&) {
    xml::DocumentPtr document;
    try {
        document = xml::parseBuffer(textBeforePadding(data));
    } catch (const CEasyException&) {
    }
    if (!document)
        throw std::runtime_error("[ MicrosoftOutlookBackupItem::setMetaData ] Can't parse binary data as XML string");
    const DOMElement* root = document->getDocumentElement();
    if (!root) throw std::runtime_error("[ MicrosoftOutlookBackupItem::setMetaData ] Can't get root element");
    const DOMNode* list = root->getFirstChild();
    if (!list) return;
    forEachElement(list, u"MailFolder", [&](const DOMElement* folder) {
        const int32_t count = hasAttribute(folder, u"old_count") ? toInt(attribute(folder, u"old_count")) : -1;
        folders.push_back({attribute(folder, u"name"), dateOf(attribute(folder, u"last_backup_time")), count, false});
    });
    forEachElement(list->getNextSibling(), u"Subfolder", [&](const DOMElement* subfolder) {
        const int32_t count = hasAttribute(subfolder, u"old_count") ? toInt(attribute(subfolder, u"old_count")) : 0;
        folderStates[attribute(subfolder, u"mailpath")] = {dateOf(attribute(subfolder, u"time")), count};
    });
}

void MicrosoftOutlookBackupItem::forEachChunk(ChunkOperation* operation, iterator record) {
    if (processed) return;
    processed = true;
    Index::FileStorageIndex* index = storage ? storage->getIndex() : nullptr;
    if (!index || record.isEnd()) return;
    for (iterator child = index->begin(index->getIterator(record)); !child.isEnd(); ++child) {
        if (child.getSign() != ChunkType) continue;
        std::unique_ptr<FileChunk> chunk(child.createItemAs<FileChunk>(storage));
        if (!chunk) continue;
        FileChunk* visited = chunk.get();
        chunks.push_back(std::move(chunk));
        operation->processChunk(visited, this);
    }
}

void MicrosoftOutlookBackupItem::backup(BackupOperation*, iterator) {
    throwMailItemUnavailable("MicrosoftOutlookBackupItem::backup");
}

void MicrosoftOutlookBackupItem::restore(RestoreOperation*, iterator) {
    throwMailItemUnavailable("MicrosoftOutlookBackupItem::restore");
}

bool MicrosoftOutlookBackupItem::update(iterator) {
    throwMailItemUnavailable("MicrosoftOutlookBackupItem::update");
}

CString MicrosoftOutlookBackupItem::makeItemPath() const {
    CString result = kItemPath;
    for (const MailFolderEntry& entry : folders) result += u"|" + entry.name;
    return result;
}

}  // namespace Outlook
