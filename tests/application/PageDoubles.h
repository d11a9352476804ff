#pragma once
// Doubles of what the backup page reaches through hooks: the two choosers,
// which answer as scripted and note what they were asked, and the realtime
// watching, which notes each call. Each installs itself for its lifetime.
#include <optional>
#include <string>
#include <vector>

#include "application/mainwindow/BackupListWatches.h"
#include "application/mainwindow/FileTypesChooser.h"
#include "application/mainwindow/OutlookFoldersChooser.h"

namespace apptest {

class ScriptedOutlookFoldersChooser final : public dialogs::OutlookFoldersChooser {
public:
    ScriptedOutlookFoldersChooser() { dialogs::installOutlookFoldersChooser(this); }
    ~ScriptedOutlookFoldersChooser() override { dialogs::installOutlookFoldersChooser(nullptr); }

    Choice choose(Mode mode, const CString& current, CWnd*) override {
        asked.push_back({mode, current});
        return answer;
    }
    Choice chooseFrom(Mode mode, const CString& given, const CString& current, CWnd*) override {
        asked.push_back({mode, current});
        givenLists.push_back(given);
        return answer;
    }

    Choice answer;
    std::vector<std::pair<Mode, CString>> asked;
    // The given lists of the choices made from a stored item's folders.
    std::vector<CString> givenLists;
};

class ScriptedFileTypesChooser final : public dialogs::FileTypesChooser {
public:
    ScriptedFileTypesChooser() { dialogs::installFileTypesChooser(this); }
    ~ScriptedFileTypesChooser() override { dialogs::installFileTypesChooser(nullptr); }

    std::optional<CString> choose(const CString& extensions, CWnd*) override {
        asked.push_back(extensions);
        return answer;
    }

    std::optional<CString> answer;
    std::vector<CString> asked;
};

class RecordingWatches final : public dialogs::BackupListWatches {
public:
    RecordingWatches() { dialogs::installBackupListWatches(this); }
    ~RecordingWatches() override { dialogs::installBackupListWatches(nullptr); }

    void updateOutlookMonitor(const CString& folders) override { calls.push_back("outlook " + folders.toUtf8()); }
    void updateOutlookExpressMonitor(const CString& folders) override {
        calls.push_back("express " + folders.toUtf8());
    }
    void updateFileTypeMonitor(const CString& types) override { calls.push_back("types " + types.toUtf8()); }
    void stopFileTypeMonitoring() override { calls.push_back("types off"); }

    std::vector<std::string> calls;
};

}  // namespace apptest
