/*
 * Reads and writes MAPI profiles under the current user's registry hive. A small owning key
 * wrapper opens or creates each key inside a single call, so no handle outlives a method. Service
 * properties go through writeValue and readValue, which map each tag's property type to a registry
 * value type and back. Value names come from valueName and key names from uidText. Each successful
 * change to services, and each profile removal, ends in changed(), which runs the registered
 * observers on the calling thread; creating a profile or setting the default runs none.
 */
#include "platform/mail/pst/MailProfile.h"

#include <map>
#include <mutex>

#include "platform/process/RandomBytes.h"
#include "platform/text/Utf.h"

namespace platform::pst {
namespace {

// Closes a key when it goes.
class Key {
public:
    Key() = default;
    // Closes the handle only when open or create left one in key_.
    ~Key() {
        if (key_) RegCloseKey(key_);
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;

    // Returns the registry error code, and callers test it against ERROR_SUCCESS, which is zero,
    // so a nonzero result reads as failure in the if-initialisers below.
    LONG open(HKEY root, const std::u16string& path, REGSAM access) {
        return RegOpenKeyExW(root, path.c_str(), 0, access, &key_);
    }
    // Opens the key or makes it, with full access and kept across restarts.
    LONG create(HKEY root, const std::u16string& path) {
        return RegCreateKeyExW(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key_,
                               nullptr);
    }
    HKEY get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

// Collects subkey names by index until the enumeration call fails, which ends the list after the
// last subkey; the returned size excludes the terminator, so it bounds each name.
std::vector<std::u16string> subkeys(HKEY key) {
    std::vector<std::u16string> names;
    for (DWORD i = 0;; ++i) {
        char16_t name[256];
        DWORD size = 256;
        if (RegEnumKeyExW(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.emplace_back(name, size);
    }
    return names;
}

int hexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// Parses a value name of exactly 8 hex digits into a tag, undoing valueName. "001e6700" reads as
// 0x001E6700, whose high word 0x001E is the type and low word 0x6700 the id, giving
// PROP_TAG(0x001E, 0x6700) = 0x6700001E; any other length or a non-hex digit gives nothing.
std::optional<ULONG> tagOfValueName(std::u16string_view name) {
    if (name.size() != 8) return std::nullopt;
    ULONG typeFirst = 0;
    for (const char16_t c : name) {
        const int d = hexDigit(c);
        if (d < 0) return std::nullopt;
        typeFirst = typeFirst << 4 | static_cast<ULONG>(d);
    }
    return PROP_TAG(typeFirst >> 16, typeFirst & 0xFFFF);
}

// Parses a 32-digit key name into the 16 UID bytes, two digits per byte with the first digit high;
// other lengths or non-hex digits give nothing, so such subkeys are not taken as services.
std::optional<ServiceUid> uidOfKeyName(std::u16string_view name) {
    if (name.size() != 32) return std::nullopt;
    ServiceUid uid{};
    for (size_t i = 0; i < uid.size(); ++i) {
        const int high = hexDigit(name[2 * i]);
        const int low = hexDigit(name[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        uid[i] = static_cast<uint8_t>(high << 4 | low);
    }
    return uid;
}

// A REG_SZ's bytes: UTF-16LE with the terminator.
std::string regSzBytes(std::u16string_view text) {
    // Each UTF-16 unit goes low byte first, so u"hi" gives 68 00 69 00 and then the two terminator
    // bytes, 6 bytes in all.
    std::string bytes;
    for (const char16_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    bytes.append(2, '\0');
    return bytes;
}

// Writes one property as a registry value named by valueName. Values that fitsTag rejects, and
// property types other than text, long, boolean and binary, give ERROR_INVALID_PARAMETER without
// writing.
LONG writeValue(HKEY key, ULONG tag, const PropValue& value) {
    const std::u16string name = MailProfile::valueName(tag);
    auto set = [&](DWORD type, const void* data, size_t size) {
        return RegSetValueExW(key, name.c_str(), 0, type, static_cast<const BYTE*>(data), static_cast<DWORD>(size));
    };
    if (!fitsTag(tag, value)) return ERROR_INVALID_PARAMETER;
    switch (PROP_TYPE(tag)) {
        case PT_STRING8:
        case PT_UNICODE: {
            // PT_STRING8 values are held as UTF-8 but stored as UTF-16 REG_SZ like PT_UNICODE, so
            // both read back through the same text branch of readValue.
            const std::string bytes =
                regSzBytes(PROP_TYPE(tag) == PT_STRING8 ? utf8ToUtf16(std::get<std::string>(value))
                                                        : std::get<std::u16string>(value));
            return set(REG_SZ, bytes.data(), bytes.size());
        }
        case PT_LONG:
        case PT_BOOLEAN: {
            const DWORD n = PROP_TYPE(tag) == PT_LONG ? static_cast<DWORD>(std::get<int32_t>(value))
                                                      : static_cast<DWORD>(std::get<bool>(value));
            // Builds the little-endian DWORD bytes, with a boolean stored as 0 or 1.
            const BYTE bytes[4] = {static_cast<BYTE>(n), static_cast<BYTE>(n >> 8), static_cast<BYTE>(n >> 16),
                                   static_cast<BYTE>(n >> 24)};
            return set(REG_DWORD, bytes, 4);
        }
        case PT_BINARY: {
            const Binary& b = std::get<Binary>(value);
            return set(REG_BINARY, b.data(), b.size());
        }
        default:
            return ERROR_INVALID_PARAMETER;
    }
}

// Decodes registry data by the tag's property type. A registry type that does not match, or a
// DWORD that is not exactly 4 bytes, gives nothing, so services() leaves that value out.
std::optional<PropValue> readValue(ULONG tag, DWORD type, const std::vector<BYTE>& data) {
    switch (PROP_TYPE(tag)) {
        case PT_STRING8:
        case PT_UNICODE: {
            if (type != REG_SZ && type != REG_EXPAND_SZ) return std::nullopt;
            std::u16string text;
            // Pairs bytes low byte first and cuts at the first NUL, which drops the stored
            // terminator; an odd trailing byte is ignored.
            for (size_t i = 0; i + 1 < data.size(); i += 2) text += static_cast<char16_t>(data[i] | data[i + 1] << 8);
            if (const size_t end = text.find(u'\0'); end != std::u16string::npos) text.resize(end);
            if (PROP_TYPE(tag) == PT_STRING8) return utf16ToUtf8(text);
            return text;
        }
        case PT_LONG:
        case PT_BOOLEAN: {
            if (type != REG_DWORD || data.size() != 4) return std::nullopt;
            // The top byte is widened to DWORD before its shift, so that shift is not done in int.
            const DWORD n = data[0] | data[1] << 8 | data[2] << 16 | static_cast<DWORD>(data[3]) << 24;
            if (PROP_TYPE(tag) == PT_LONG) return static_cast<int32_t>(n);
            return n != 0;
        }
        case PT_BINARY:
            if (type != REG_BINARY) return std::nullopt;
            return Binary(data.begin(), data.end());
        default:
            return std::nullopt;
    }
}

PropertyBag readProperties(HKEY key) {
    PropertyBag bag;
    for (DWORD i = 0;; ++i) {
        char16_t name[256];
        DWORD nameSize = 256;
        DWORD type = 0;
        DWORD size = 0;
        // This first call passes no data buffer and only learns the data size.
        if (RegEnumValueW(key, i, name, &nameSize, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) break;
        std::vector<BYTE> data(size);
        // The first call overwrote nameSize with the name's length, so it is set back to the
        // buffer's capacity.
        nameSize = 256;
        if (RegEnumValueW(key, i, name, &nameSize, nullptr, &type, data.data(), &size) != ERROR_SUCCESS) break;
        // Keeps only the bytes the second call reported.
        data.resize(size);
        const auto tag = tagOfValueName(std::u16string_view(name, nameSize));
        // Values whose names are not tags, and values that readValue rejects, are skipped rather
        // than ending the read.
        if (!tag) continue;
        if (auto value = readValue(*tag, type, data)) bag[*tag] = std::move(*value);
    }
    return bag;
}

// One lock guards both the observer table and the id counter; ids grow from 1 with each
// registration.
std::mutex observersMutex;
std::map<uint64_t, MailProfile::Observer>& observers() {
    static std::map<uint64_t, MailProfile::Observer> table;
    return table;
}
uint64_t lastObserver = 0;

// Observers run outside the lock: they may read or change profiles.
LONG changed(LONG result) {
    if (result != ERROR_SUCCESS) return result;
    // The observers are copied under the lock and called after it is released, so an observer may
    // also add or remove observers. A failed result passes through without calling any.
    std::vector<MailProfile::Observer> toCall;
    {
        std::lock_guard lock(observersMutex);
        for (const auto& [id, observer] : observers()) toCall.push_back(observer);
    }
    for (const auto& observer : toCall) observer();
    return result;
}

}  // namespace

// Returns the id that removeObserver takes; the first registration gets 1.
uint64_t MailProfile::addObserver(Observer observer) {
    std::lock_guard lock(observersMutex);
    observers().emplace(++lastObserver, std::move(observer));
    return lastObserver;
}

// An unknown id leaves the table unchanged.
void MailProfile::removeObserver(uint64_t id) {
    std::lock_guard lock(observersMutex);
    observers().erase(id);
}

MailProfile::MailProfile(std::u16string name, std::u16string profilesKey)
    : name_(std::move(name)), profilesKey_(std::move(profilesKey)) {}

// Builds the path below HKEY_CURRENT_USER: the profiles key, a backslash, then the profile name.
std::u16string MailProfile::keyPath() const {
    return profilesKey_ + u"\\" + name_;
}

// Queries DefaultProfile twice, first for its size and type, then for its data. A missing key, a
// value that is not REG_SZ or an empty name gives nothing.
std::optional<MailProfile> MailProfile::defaultProfile(const std::u16string& profilesKey) {
    Key key;
    if (key.open(HKEY_CURRENT_USER, profilesKey, KEY_QUERY_VALUE) != ERROR_SUCCESS) return std::nullopt;
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(key.get(), u"DefaultProfile", nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return std::nullopt;
    std::vector<BYTE> data(size);
    if (RegQueryValueExW(key.get(), u"DefaultProfile", nullptr, &type, data.data(), &size) != ERROR_SUCCESS)
        return std::nullopt;
    // Reuses the text branch of readValue to decode the REG_SZ bytes; id 0 in the tag only serves
    // to select PT_UNICODE.
    const auto name = readValue(PROP_TAG(PT_UNICODE, 0), type, data);
    if (!name || std::get<std::u16string>(*name).empty()) return std::nullopt;
    return MailProfile(std::get<std::u16string>(*name), profilesKey);
}

LONG MailProfile::setDefaultProfile(const std::u16string& name, const std::u16string& profilesKey) {
    Key key;
    // Makes the profiles key if it is missing; the name is written without checking that such a
    // profile exists.
    if (const LONG error = key.create(HKEY_CURRENT_USER, profilesKey)) return error;
    const std::string bytes = regSzBytes(name);
    return RegSetValueExW(key.get(), u"DefaultProfile", 0, REG_SZ, reinterpret_cast<const BYTE*>(bytes.data()),
                          static_cast<DWORD>(bytes.size()));
}

std::vector<std::u16string> MailProfile::profiles(const std::u16string& profilesKey) {
    Key key;
    // Without a profiles key the list is empty.
    if (key.open(HKEY_CURRENT_USER, profilesKey, KEY_ENUMERATE_SUB_KEYS) != ERROR_SUCCESS) return {};
    return subkeys(key.get());
}

bool MailProfile::exists() const {
    Key key;
    // The profile exists when its key opens for querying.
    return key.open(HKEY_CURRENT_USER, keyPath(), KEY_QUERY_VALUE) == ERROR_SUCCESS;
}

LONG MailProfile::create() {
    Key key;
    // Makes the profile's key, or opens one that is already there, and runs no observers.
    return key.create(HKEY_CURRENT_USER, keyPath());
}

LONG MailProfile::remove() {
    // Deletes the key with all its subkeys; observers run only when the delete succeeds.
    return changed(RegDeleteTreeW(HKEY_CURRENT_USER, keyPath().c_str()));
}

std::vector<MailService> MailProfile::services() const {
    Key profile;
    if (profile.open(HKEY_CURRENT_USER, keyPath(), KEY_READ) != ERROR_SUCCESS) return {};
    std::vector<MailService> out;
    for (const std::u16string& name : subkeys(profile.get())) {
        const auto uid = uidOfKeyName(name);
        Key service;
        // Subkeys that are not 32-digit UIDs, or that fail to open, are skipped.
        if (!uid || service.open(profile.get(), name, KEY_READ) != ERROR_SUCCESS) continue;
        out.push_back({*uid, readProperties(service.get())});
    }
    return out;
}

LONG MailProfile::addService(const PropertyBag& properties, ServiceUid& uid) {
    uint32_t highest = 0;
    // The highest sequence is the big-endian u32 in the first 4 bytes of each existing UID; with
    // no services it stays 0.
    for (const MailService& s : services())
        highest = std::max(highest, static_cast<uint32_t>(s.uid[0] << 24 | s.uid[1] << 16 | s.uid[2] << 8 | s.uid[3]));
    ServiceUid made{};
    // Bytes 4 to 15 are random; a failure here returns the thread's last error code.
    if (!randomBytes(made.data() + 4, made.size() - 4)) return static_cast<LONG>(GetLastError());
    const uint32_t sequence = highest + 1;
    // Writes highest + 1 big-endian into bytes 0 to 3. With services numbered up to 2, the new UID
    // starts 00 00 00 03 and its key name starts "00000003", which sorts after theirs.
    for (int i = 0; i < 4; ++i) made[i] = static_cast<uint8_t>(sequence >> (24 - 8 * i));
    PropertyBag all = properties;
    all[PR_SERVICE_UID] = Binary(made.begin(), made.end());
    Key key;
    // Writing stops at the first failing value and returns its error; uid is set only after every
    // value is written.
    if (const LONG error = key.create(HKEY_CURRENT_USER, keyPath() + u"\\" + uidText(made))) return error;
    for (const auto& [tag, value] : all)
        if (const LONG error = writeValue(key.get(), tag, value)) return error;
    uid = made;
    return changed(ERROR_SUCCESS);
}

LONG MailProfile::setServiceProperties(const ServiceUid& uid, const PropertyBag& properties) {
    Key key;
    // Opens the service key without creating it, so an unknown UID returns the open error.
    if (const LONG error = key.open(HKEY_CURRENT_USER, keyPath() + u"\\" + uidText(uid), KEY_ALL_ACCESS)) return error;
    // Writing stops at the first failure, and values written before it stay.
    for (const auto& [tag, value] : properties)
        if (const LONG error = writeValue(key.get(), tag, value)) return error;
    return changed(ERROR_SUCCESS);
}

LONG MailProfile::removeService(const ServiceUid& uid) {
    // Observers run only when the service key and its values are deleted.
    return changed(RegDeleteTreeW(HKEY_CURRENT_USER, (keyPath() + u"\\" + uidText(uid)).c_str()));
}

std::u16string MailProfile::valueName(ULONG tag) {
    static constexpr char16_t kDigits[] = u"0123456789abcdef";
    // Swaps the words so the type comes first: PR_PST_PATH_A 0x6700001E becomes 0x001E6700,
    // written as 8 digits from the top nibble down, zero-padded.
    const ULONG typeFirst = PROP_TYPE(tag) << 16 | PROP_ID(tag);
    std::u16string out;
    for (int shift = 28; shift >= 0; shift -= 4) out += kDigits[(typeFirst >> shift) & 0xF];
    return out;
}

std::u16string MailProfile::uidText(const ServiceUid& uid) {
    // Writes each byte as two lower-case digits, high nibble first, which is the form uidOfKeyName
    // parses.
    static constexpr char16_t kDigits[] = u"0123456789abcdef";
    std::u16string out;
    for (const uint8_t b : uid) {
        out += kDigits[b >> 4];
        out += kDigits[b & 0xF];
    }
    return out;
}

}  // namespace platform::pst
