#pragma once
// The history log "general.xml": one `backup` element per recorded run,
// oldest first, at most kMaxEntries of them, and the folder it shares with
// the HTML run reports "log<id>.html".
#include <cstdint>

#include <xercesc/dom/DOMElement.hpp>

#include "platform/text/CString.h"
#include "xml/XmlDocument.h"

// The folder's name in the program's data folder.
inline constexpr char16_t kLogsFolderName[] = u"Logs";

CString getLogsFolder();
CString getHistoryLogPath();
CString getReportFileName(int id);

class HistoryLog {
public:
    static constexpr int kMaxEntries = 120;

    // Loads the log; a file that is missing or is not a log leaves a new
    // empty log ("<logs></logs>"). True only when the file was loaded.
    bool open(const CString& path);
    // The number of `backup` entries.
    int entryCount() const;
    // With kMaxEntries or more entries removes the oldest and answers its
    // id; else -1 and nothing changes.
    int trimOldest();
    // Appends an entry and answers its id: the last entry's id + 1, or 0.
    int append(int64_t startTime, const CString& target, const CString& status, const CString& type,
               const CString& other, const CString& timeUsed);
    // Writes the log, making its folder when needed.
    void save(const CString& path);
    // The entries in order; false after the last. Missing attributes read
    // as empty texts and 0.
    bool readNext(int& id, int64_t& startTime, CString& target, CString& status, CString& type, CString& other,
                  CString& timeUsed);
    void release();

private:
    xercesc::DOMElement* root() const;

    xml::DocumentPtr document_;
    xercesc::DOMElement* current_ = nullptr;
};

// What XML and the reports cannot hold (a lone surrogate that stands for an
// undecodable byte of a file name, control characters) becomes U+FFFD.
CString xmlSafeText(const CString& text);

// Whether the realtime item monitor runs for the current user ("Backup
// Mode" 3): the history files must then be ignored by it.
bool realtimeModeActive();
