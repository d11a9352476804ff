/*
 * Reads and writes the storage-wide meta record through one field routine used for both
 * directions. Per-key times are kept in a map whose special-path keys are folded to lower case.
 * Writing also updates the current user's last set id and last index id in the settings, and each
 * serialize call counts the index id up once.
 */
#include "BackupMetaData.h"

#include <algorithm>

#include "FileStorageIndex.h"
#include "ISerializer.h"
#include "OSerializer.h"
#include "settings/Settings.h"
#include "settings/SettingsKeys.h"
#include "shared/Guid.h"

namespace {

constexpr DWORD kRecordSize = 4096;

int currentUserSetting(const char16_t* key) { return settings::get<int>(key, settings::kCurrentUserProfile); }

void setCurrentUserSetting(const char16_t* key, int value) {
    settings::set<int>(key, value, settings::kCurrentUserProfile);
}

// The field order is fixed and shared by both directions: mode, set GUID, incomplete, set id,
// index id, count, then the key and time pairs.
void serializeFields(BackupMetaData& meta, Serializer& serializer) {
    serializer.ioInt(meta.mode);
    serializer.ioString(meta.setGuid);
    serializer.ioBool(meta.incomplete);
    if (!serializer.isReading()) {
        // The profile's last set id only rises: with profile 5 and set 7, both settings are
        // written for set 7; with profile 9 and set 7, neither setting changes, though indexId
        // still counts up.
        if (currentUserSetting(settings::keys::LastBackupSetId) < static_cast<int>(meta.setId))
            setCurrentUserSetting(settings::keys::LastBackupSetId, static_cast<int>(meta.setId));
        // The id is raised before it is written, so each written record carries a new generation
        // number.
        ++meta.indexId;
        if (currentUserSetting(settings::keys::LastBackupSetId) == static_cast<int>(meta.setId))
            setCurrentUserSetting(settings::keys::LastIndexId, static_cast<int>(meta.indexId));
    }
    serializer.ioInt(meta.setId);
    serializer.ioInt(meta.indexId);
    int count = static_cast<int>(meta.times.size());
    serializer.ioInt(count);
    if (serializer.isReading()) {
        meta.times.clear();
        for (int i = 0; i < count; ++i) {
            CString key;
            std::pair<int32_t, int32_t> time;
            serializer.ioString(key);
            serializer.ioIntPair(time);
            meta.times[BackupMetaData::mapKey(key)] =
                static_cast<int64_t>(uint64_t{static_cast<uint32_t>(time.second)} << 32 |
                                     static_cast<uint32_t>(time.first));
        }
        return;
    }
    for (auto& [key, value] : meta.times) {
        CString written = key;
        std::pair<int32_t, int32_t> time{static_cast<int32_t>(static_cast<uint64_t>(value) & 0xFFFFFFFF),
                                         static_cast<int32_t>(static_cast<uint64_t>(value) >> 32)};
        serializer.ioString(written);
        serializer.ioIntPair(time);
    }
}

}  // namespace

void BackupMetaData::serialize(std::string& data, CString& name) {
    name = kRecordName;
    OSerializer out(data);
    serializeFields(*this, out);
    // The index marks a checked index in the last bytes.
    out.padTo(std::max(kRecordSize, static_cast<DWORD>(data.size() + Index::FileStorageIndex::kCheckMarkSize)));
}

void BackupMetaData::setMetaData(const std::string& data, const CString&) {
    ISerializer in(data);
    serializeFields(*this, in);
}

void BackupMetaData::init() {
    // The set id follows the profile's last one, so a last set id of 4 gives 5.
    setId = static_cast<DWORD>(currentUserSetting(settings::keys::LastBackupSetId) + 1);
    setGuid = Guid().toString();
}

// try_emplace adds 0 for an absent key, so reading a time also adds its key to what is written.
int64_t BackupMetaData::getValue(const CString& key) { return times.try_emplace(mapKey(key), 0).first->second; }

void BackupMetaData::setValue(const CString& key, int64_t time) { times[mapKey(key)] = time; }

CString BackupMetaData::mapKey(const CString& key) {
    // Only keys beginning "///" are lowered: "C:\Data" stays as it is, while "///O/Inbox" becomes
    // "///o/inbox".
    if (!key.view().starts_with(u"///")) return key;
    CString folded = key;
    return folded.MakeLower();
}
