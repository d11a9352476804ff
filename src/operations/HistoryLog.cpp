/*
 * Keeps the history log as a Xerces DOM. open loads the file or falls back to an empty <logs>
 * root. append and trimOldest edit the backup elements under it, readNext walks them with the
 * cursor current_, and save writes the file. Free functions give the logs folder, the log path and
 * the report names. They also hold the realtime monitor registered through
 * setRealtimeIgnoredPaths, which save uses to have the monitor ignore the log file. Text
 * attributes pass through xmlSafeText before they are stored.
 */
#include "HistoryLog.h"

#include <algorithm>
#include <atomic>
#include <limits>

#include <xercesc/dom/DOMNode.hpp>

#include "RealtimeIgnoredPaths.h"
#include "platform/files/Folders.h"
#include "settings/Settings.h"
#include "settings/SettingsEnums.h"
#include "settings/SettingsKeys.h"
#include "shared/Directory.h"
#include "shared/EasyException.h"
#include "shared/Paths.h"
#include "shared/StringUtils.h"

using xercesc::DOMElement;
using xercesc::DOMNode;

namespace {

constexpr char16_t kRoot[] = u"logs";
constexpr char16_t kEntry[] = u"backup";

// Atomic, so registering and reading the monitor need no lock.
std::atomic<RealtimeIgnoredPaths*> ignoredPaths{nullptr};

// Only elements named "backup" are entries; text nodes, comments and other elements between them
// are skipped by counting, appending and reading.
bool isEntry(const DOMNode* node) {
    return node && node->getNodeType() == DOMNode::ELEMENT_NODE && CString(node->getNodeName()) == kEntry;
}

const DOMElement* asEntry(const DOMNode* node) {
    return isEntry(node) ? static_cast<const DOMElement*>(node) : nullptr;
}

// Answers node itself when it is an entry, else the next entry sibling, or null when none remains.
DOMElement* nextEntry(DOMNode* node) {
    while (node && !isEntry(node)) node = node->getNextSibling();
    return static_cast<DOMElement*>(node);
}

CString attribute(const DOMElement* element, const char16_t* name) {
    // Xerces answers an empty text for a missing attribute, which the number readers then take as
    // 0.
    return CString(element->getAttribute(name));
}

}  // namespace

void setRealtimeIgnoredPaths(RealtimeIgnoredPaths* monitor) {
    ignoredPaths.store(monitor);
}

RealtimeIgnoredPaths* realtimeIgnoredPaths() {
    return ignoredPaths.load();
}

bool realtimeModeActive() {
    return settings::get<settings::backupmode>(settings::keys::BackupMode, settings::kCurrentUserProfile) ==
           settings::BACKUP_REALTIME;
}

CString getLogsFolder() {
    return Util::NormalizePath(platform::folders::appData() + u"/" + kLogsFolderName, false);
}

CString getHistoryLogPath() {
    return Util::NormalizePath(getLogsFolder() + u"/general.xml", false);
}

CString getReportFileName(int id) {
    return Util::NormalizePath(getLogsFolder() + u"/log" + int64ToString(id) + u".html", false);
}

bool HistoryLog::open(const CString& path) {
    // Dropping the old document first also clears the cursor, which must not point into a released
    // tree.
    release();
    try {
        document_ = xml::parseFile(path);
    } catch (const CEasyException&) {
        document_.reset();
    }
    // A document of another kind is no log either.
    if (document_ &&
        !(document_->getDocumentElement() && CString(document_->getDocumentElement()->getNodeName()) == kRoot))
        document_.reset();
    if (document_) return true;
    // The empty fallback lets append and save work anyway; false tells the caller nothing was
    // loaded.
    document_ = xml::parseString(u"<logs></logs>");
    return false;
}

DOMElement* HistoryLog::root() const {
    return document_ ? document_->getDocumentElement() : nullptr;
}

int HistoryLog::entryCount() const {
    int count = 0;
    if (DOMElement* logs = root())
        for (DOMNode* node = logs->getFirstChild(); node; node = node->getNextSibling()) count += isEntry(node);
    return count;
}

int HistoryLog::trimOldest() {
    // Removes at most one entry per call: with 120 entries one is removed, leaving 119, so one
    // append brings the log back to 120.
    if (entryCount() < kMaxEntries) return -1;
    DOMElement* oldest = nextEntry(root()->getFirstChild());
    const int id = toInt(attribute(oldest, u"id"));
    root()->removeChild(oldest)->release();
    // The cursor must not keep pointing at the released element.
    if (current_ == oldest) current_ = nullptr;
    return id;
}

int HistoryLog::append(int64_t startTime, const CString& target, const CString& status, const CString& type,
                       const CString& other, const CString& timeUsed) {
    DOMElement* logs = root();
    const DOMElement* last = nullptr;
    // Searches backwards for the last backup element, passing over non-entry nodes at the end.
    for (DOMNode* node = logs->getLastChild(); node && !last; node = node->getPreviousSibling()) last = asEntry(node);
    int64_t id = 0;
    // Clamped to int range: a last id of 2147483647 gives 2147483647 again instead of overflowing
    // the int answer.
    if (last) id = std::min<int64_t>(toInt64(attribute(last, u"id")) + 1, std::numeric_limits<int>::max());
    // A negative last id, e.g. -5, gives -4 here and is raised to 0.
    id = std::max<int64_t>(id, 0);

    DOMElement* entry = document_->createElement(kEntry);
    entry->setAttribute(u"startTime", int64ToString(startTime));
    entry->setAttribute(u"id", int64ToString(id));
    entry->setAttribute(u"target", xmlSafeText(target));
    entry->setAttribute(u"status", xmlSafeText(status));
    entry->setAttribute(u"type", xmlSafeText(type));
    entry->setAttribute(u"other", xmlSafeText(other));
    entry->setAttribute(u"timeUsed", xmlSafeText(timeUsed));
    logs->appendChild(entry);
    return static_cast<int>(id);
}

void HistoryLog::save(const CString& path) {
    Util::Directory::EnsureDirExists(Util::GetParentFolder(path, true));
    if (realtimeModeActive())
        if (RealtimeIgnoredPaths* monitor = realtimeIgnoredPaths()) monitor->addIgnoredPath(Util::ToSystemPath(path));
    xml::writeFile(document_, path);
}

bool HistoryLog::readNext(int& id, int64_t& startTime, CString& target, CString& status, CString& type, CString& other,
                          CString& timeUsed) {
    if (!root()) return false;
    // The first call starts at the first child. After the last entry current_ becomes null, so a
    // further call starts again from the first entry.
    current_ = nextEntry(current_ ? current_->getNextSibling() : root()->getFirstChild());
    if (!current_) return false;
    startTime = toInt64(attribute(current_, u"startTime"));
    id = toInt(attribute(current_, u"id"));
    target = attribute(current_, u"target");
    status = attribute(current_, u"status");
    type = attribute(current_, u"type");
    other = attribute(current_, u"other");
    timeUsed = attribute(current_, u"timeUsed");
    return true;
}

void HistoryLog::release() {
    current_ = nullptr;
    document_.reset();
}

CString xmlSafeText(const CString& text) {
    std::u16string safe;
    const std::u16string_view in = text.view();
    safe.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        // A surrogate pair is checked before the lone cases: U+D83D followed by U+DE00 is kept,
        // while a lone U+D800 becomes U+FFFD.
        const char16_t c = in[i];
        const bool high = c >= 0xD800 && c <= 0xDBFF;
        const bool low = c >= 0xDC00 && c <= 0xDFFF;
        if (high && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
            safe += c;
            safe += in[++i];
        } else if (low || high || (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || c == 0xFFFE || c == 0xFFFF) {
            safe += u'\uFFFD';
        } else {
            safe += c;
        }
    }
    return CString(safe);
}
