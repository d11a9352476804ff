#pragma once
// How code below the settings changes a setting: the settings install their
// writer here once the profile manager exists.
#include "platform/text/CString.h"

class SettingsWriter {
public:
    virtual ~SettingsWriter() = default;
    // Sets a bool setting of the named profile; throws as the settings do.
    virtual void setBool(const CString& key, bool value, const CString& profile) = 0;
};

// The writer must outlive its installation; null removes it.
void setSettingsWriter(SettingsWriter* writer);
SettingsWriter* settingsWriter();
