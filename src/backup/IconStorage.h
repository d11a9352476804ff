#pragma once
// The process-wide cache of the icons items show. An icon is kept as its
// bytes (shared/IconBytes.h) under the MD5 of those bytes as upper-case hex,
// so equal icons are kept once and items keep only the key. Each icon is a
// file "<key>.i" in the user's icon folder; icons the cache lacks are
// fetched from the icons folder of the storage set last. One mutex guards
// the maps: the UI thread draws while the worker scans and saves.
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/text/CString.h"
#include "platform/text/WinTypes.h"

class Device;

class IconStorage {
public:
    IconStorage() = default;
    virtual ~IconStorage();
    IconStorage(const IconStorage&) = delete;
    IconStorage& operator=(const IconStorage&) = delete;

    static CString makeKey(const std::vector<BYTE>& bytes);
    // Exactly 32 upper-case hex digits: the only texts from which a file
    // name is built.
    static bool isKey(const CString& key);
    // "<application data>/Icons".
    static CString folder();

    CString addIconData(const std::vector<BYTE>& bytes);
    // The key of the small icon the desktop shows for the path; with
    // attributes given the path need not exist. Empty when there is none.
    CString getFileIconKey(const CString& path, DWORD attributes);
    // Owned by the cache; null for a key neither cached nor in the storage.
    HICON getIcon(const CString& key);
    bool getIconData(const CString& key, std::vector<BYTE>& bytes) const;
    DWORD getTotalSize(const std::vector<CString>& keys) const;
    // Remembered without being kept alive.
    void setStorage(const std::shared_ptr<Device>& device, const CString& user);
    void load();
    void save();

private:
    struct Entry {
        std::vector<BYTE> bytes;
        HICON icon = nullptr;
    };

    CString addLocked(const std::vector<BYTE>& bytes);
    // The bytes of "<key>.i" in the storage's icons folder; false when there
    // is no storage or the file cannot be had.
    bool fetch(const CString& key, std::vector<BYTE>& bytes);

    mutable std::mutex lock_;
    std::map<CString, std::unique_ptr<Entry>> entries_;
    // Keys by the desktop's image list and index: an index names an icon
    // only in the list it was given with.
    std::map<std::pair<DWORD_PTR, int>, CString> indexKeys_;
    bool queue_ = true;
    std::vector<CString> pending_;
    std::weak_ptr<Device> device_;
    CString user_;
};

// The one cache of the process.
IconStorage& iconStorage();
