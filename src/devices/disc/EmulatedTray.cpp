/*
 * Plays the emulated drive from plain files in the tray folder, reading or writing them afresh on
 * every call, so the object holds nothing but the folder path. medium() reads the "tray" file,
 * resolves the image path and parses its "<image>.medium" sidecar through keyValues, turning the
 * kind name into a profile through kKinds. save writes the same keys back, turning the profile
 * into its name through the same table. open, close and hold create or remove marker files, and
 * each real move of the tray appends a line to "movements".
 */
#include "EmulatedTray.h"

#include <fstream>
#include <map>
#include <sstream>
#include <utility>

namespace {

// profileOf looks names up here and save looks profiles up, so a kind only round-trips through a
// sidecar while its name and its profile each appear once.
const std::pair<const char*, int> kKinds[] = {
    {"CD-ROM", 0x08},
    {"CD-R", 0x09},
    {"CD-RW", 0x0A},
    {"DVD-ROM", 0x10},
    {"DVD-R", 0x11},
    {"DVD-RAM", 0x12},
    {"DVD-RW restricted", 0x13},
    {"DVD-RW", 0x14},
    {"DVD+RW", 0x1A},
    {"DVD+R", 0x1B},
    {"DVD+R DL", 0x2B},
    {"DDCD-ROM", 0x20},
    {"DDCD-R", 0x21},
    {"DDCD-RW", 0x22},
};

std::string trimmed(const std::string& text) {
    auto first = text.find_first_not_of(" \t\r\n");
    auto last = text.find_last_not_of(" \t\r\n");
    // Text of only whitespace gives an empty string. Otherwise the span from first to last is
    // kept, both ends included: "  ab \n" gives first 2 and last 3, so substr(2, 2) is "ab".
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// A missing or unreadable file gives an empty map. A line without "=" becomes a key with an empty
// value, which is how knobs such as "grab" are switched on. Only the first "=" splits a line, so
// "a=b=c" gives key "a" and value "b=c". A repeated key keeps its last value.
std::map<std::string, std::string> keyValues(const std::filesystem::path& file) {
    std::map<std::string, std::string> values;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        auto equals = line.find('=');
        if (equals == std::string::npos)
            values[trimmed(line)] = {};
        else
            values[trimmed(line.substr(0, equals))] = trimmed(line.substr(equals + 1));
    }
    return values;
}

std::filesystem::path sidecarOf(const std::filesystem::path& image) {
    return image.string() + ".medium";
}

// The fallback comes back for a missing key and for text stoll rejects, including an empty value
// or one out of range. Leading digits are enough, so "12x" gives 12.
int64_t number(const std::map<std::string, std::string>& values, const std::string& key, int64_t fallback) {
    auto found = values.find(key);
    if (found == values.end()) return fallback;
    try {
        return std::stoll(found->second);
    } catch (const std::exception&) {
        return fallback;
    }
}

}  // namespace

int EmulatedTray::profileOf(const std::string& kind) {
    for (const auto& [name, profile] : kKinds)
        if (kind == name) return profile;
    return 0;
}

std::optional<EmulatedMedium> EmulatedTray::medium() const {
    // While the tray is out no medium is reported, even if "tray" names one; a disc is read only
    // after the tray has closed.
    if (isOpen()) return std::nullopt;
    std::ifstream tray(folder_ / "tray");
    std::string name;
    std::getline(tray, name);
    name = trimmed(name);
    if (name.empty()) return std::nullopt;
    EmulatedMedium medium;
    // A relative name is resolved below the tray folder.
    medium.image = std::filesystem::path(name).is_absolute() ? std::filesystem::path(name) : folder_ / name;
    auto values = keyValues(sidecarOf(medium.image));
    // operator[] inserts an empty kind when the key is absent. profileOf maps that to 0, so a
    // missing sidecar or kind line yields no medium.
    medium.profile = profileOf(values["kind"]);
    if (medium.profile == 0) return std::nullopt;
    medium.capacity = number(values, "capacity", 0);
    medium.closed = number(values, "closed", 0) != 0;
    medium.formatted = number(values, "formatted", 0) != 0;
    return medium;
}

EmulatedKnobs EmulatedTray::knobs() const {
    auto values = keyValues(folder_ / "knobs");
    EmulatedKnobs knobs;
    // The key alone switches a failure on, whatever its value: "lock=0" still sets failLock.
    knobs.failGrab = values.count("grab") > 0;
    knobs.reader = values.count("reader") > 0;
    knobs.failLock = values.count("lock") > 0;
    knobs.failUnlock = values.count("unlock") > 0;
    knobs.failErase = values.count("erase") > 0;
    // -1, meaning no failure, when the key is missing or its value does not parse.
    knobs.failRecordAt = number(values, "record-at", -1);
    return knobs;
}

void EmulatedTray::save(const EmulatedMedium& medium) const {
    std::string kind;
    for (const auto& [name, profile] : kKinds)
        if (profile == medium.profile) kind = name;
    std::ostringstream text;
    text << "kind=" << kind << "\ncapacity=" << medium.capacity << "\nclosed=" << (medium.closed ? 1 : 0)
         << "\nformatted=" << (medium.formatted ? 1 : 0) << "\n";
    // trunc replaces the whole sidecar, so keys not written here are lost.
    std::ofstream(sidecarOf(medium.image), std::ios::trunc) << text.str();
}

bool EmulatedTray::isOpen() const {
    std::error_code ignored;
    return std::filesystem::exists(folder_ / "open", ignored);
}

bool EmulatedTray::open() const {
    std::error_code ignored;
    // A held drive refuses first, even when its tray is already out.
    if (std::filesystem::exists(folder_ / "held", ignored)) return false;
    // An open tray answers true without logging, so "movements" records only real moves.
    if (isOpen()) return true;
    std::ofstream(folder_ / "open");
    std::ofstream(folder_ / "movements", std::ios::app) << "open\n";
    return true;
}

void EmulatedTray::close() const {
    // Closing a closed tray does nothing and logs nothing.
    if (!isOpen()) return;
    std::error_code ignored;
    std::filesystem::remove(folder_ / "open", ignored);
    std::ofstream(folder_ / "movements", std::ios::app) << "close\n";
}

void EmulatedTray::hold(bool held) const {
    std::error_code ignored;
    if (held)
        std::ofstream(folder_ / "held");
    else
        std::filesystem::remove(folder_ / "held", ignored);
}

std::vector<std::string> EmulatedTray::movements() const {
    std::vector<std::string> moves;
    std::ifstream in(folder_ / "movements");
    for (std::string line; std::getline(in, line);) moves.push_back(line);
    return moves;
}
