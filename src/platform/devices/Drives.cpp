/*
 * Builds the program's drive-letter table from the Linux mount table and sysfs, and answers
 * Windows-style volume queries from it. scanVolumes reads mountinfo, drops system, loop and
 * non-block mounts, merges several mounts of one device or share, describes each via sysfs and
 * udev's links, then adds the optical drives. assignLetters gives each volume a letter from D to
 * Z, keeping letters remembered in a private file keyed by Volume::key. driveTable adds C for the
 * home folder and sorts; the Win32-shaped functions at the end look letters up through it, so each
 * call rescans, unless an environment variable names a fixture file that replaces the scan.
 */
#include "platform/devices/Drives.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

#include "platform/devices/MountInfo.h"
#include "platform/devices/Shares.h"
#include "platform/errors/LastError.h"
#include "platform/files/FileApi.h"
#include "platform/files/Folders.h"
#include "platform/text/TextTranslator.h"
#include "platform/text/Utf.h"

namespace platform::drives {
namespace {

constexpr char16_t kFirstLetter = u'D';
constexpr char16_t kLastLetter = u'Z';

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// Without a slash, npos + 1 wraps to 0 and the whole string is returned.
std::string baseName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// Empty when realpath fails, for example on a path that does not exist.
std::string resolved(const std::string& path) {
    char buffer[PATH_MAX];
    return realpath(path.c_str(), buffer) ? std::string(buffer) : std::string();
}

// Empty when the file cannot be read.
std::string firstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

bool isDirectory(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Devices mounted at these points are left out of the table entirely, including their mounts
// elsewhere.
bool isSystemMountPoint(const std::string& mountPoint) {
    return mountPoint == "/" || mountPoint == "/boot" || startsWith(mountPoint, "/boot/");
}

// A mount of the file system's root beats one of a folder inside it; between two of the same kind
// the shorter mount point wins, so "/media/a" beats "/home/u/a".
bool isBetterMount(const MountEntry& candidate, const MountEntry& chosen) {
    if ((candidate.root == "/") != (chosen.root == "/")) return candidate.root == "/";
    return candidate.mountPoint.size() < chosen.mountPoint.size();
}

bool isBlockMount(const MountEntry& e) {
    return startsWith(e.source, "/dev/") && !startsWith(e.source, "/dev/loop") && e.fsType != "squashfs";
}

// The kernel's name of the mounted block device ("sdb1", "dm-0").
std::string deviceName(const std::string& source) {
    // A link such as "/dev/mapper/x" resolves to "/dev/dm-0", giving "dm-0"; a source that does
    // not resolve gives its own last component.
    const std::string real = resolved(source);
    return baseName(real.empty() ? source : real);
}

// udev's link names escape unusual characters as "\xHH".
std::string unescapeUdev(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Both hex digits must exist: in "My\x20Disk" the four characters at "\x20" become one
        // space, and i moves past them with the loop's own increment.
        if (text.compare(i, 2, "\\x") == 0 && i + 3 < text.size() && isxdigit(static_cast<unsigned char>(text[i + 2])) &&
            isxdigit(static_cast<unsigned char>(text[i + 3]))) {
            out += static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The name of the link in `folder` that points at the device, if any.
std::string linkNameFor(const std::string& folder, const std::string& device) {
    // The first link in readdir order whose target's last component is the device wins, so
    // "../../sdb1" matches "sdb1"; "." and ".." fail readlink and are skipped.
    DIR* dir = opendir(folder.c_str());
    if (!dir) return {};
    std::string found;
    while (const dirent* entry = readdir(dir)) {
        char target[PATH_MAX];
        const std::string link = folder + "/" + entry->d_name;
        // readlink does not terminate its result, so one byte is kept free for the terminator.
        const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        if (n <= 0) continue;
        target[n] = 0;
        if (baseName(target) == device) {
            found = unescapeUdev(entry->d_name);
            break;
        }
    }
    closedir(dir);
    return found;
}

// Whether a node of the path is named `prefix` followed by a number ("host6", "fw1.0").
bool hasNumberedNode(const std::string& path, const std::string& prefix) {
    // For prefix "host", "/host6/" matches but "/hostname" does not, because the character after
    // the prefix must be a digit.
    for (size_t at = path.find("/" + prefix); at != std::string::npos; at = path.find("/" + prefix, at + 1)) {
        const size_t digit = at + 1 + prefix.size();
        if (digit < path.size() && isdigit(static_cast<unsigned char>(path[digit]))) return true;
    }
    return false;
}

// The bus of a block device from its device path below the sysfs root. USB
// and FireWire disks sit on SCSI hosts too, so those are looked for first.
STORAGE_BUS_TYPE busOfDevicePath(const std::string& path) {
    // A USB or FireWire disk's path also holds a "hostN" node, so those buses are checked first
    // and SCSI last.
    const auto has = [&](const char* text) { return path.find(text) != std::string::npos; };
    if (has("/usb")) return BusTypeUsb;
    if (has("firewire") || has("ieee1394") || hasNumberedNode(path, "fw")) return BusType1394;
    if (has("/nvme")) return BusTypeNvme;
    if (has("/ata")) return BusTypeAta;
    if (hasNumberedNode(path, "host")) return BusTypeScsi;
    return BusTypeUnknown;
}

struct DiskFacts {
    STORAGE_BUS_TYPE bus = BusTypeUnknown;
    bool removableMedia = false;
};

// sysfs's class/block entry links to the device's path. A partition's node holds a "partition"
// file and its parent folder is the whole disk, whose "removable" is read. The path is made
// relative to the sysfs root before matching, so words in the root itself cannot choose a bus:
// with sysfs "/sys" and node "/sys/devices/pci0/usb2/.../block/sdb/sdb1", the disk is
// ".../block/sdb" and the bus USB.
DiskFacts diskFacts(const std::string& device, const ScanSources& sources) {
    const std::string root = resolved(sources.sysfs);
    const std::string node = resolved(sources.sysfs + "/class/block/" + device);
    if (node.empty()) return {};
    const bool partition = access((node + "/partition").c_str(), F_OK) == 0;
    const std::string disk = partition ? node.substr(0, node.find_last_of('/')) : node;
    DiskFacts facts;
    facts.removableMedia = firstLine(disk + "/removable") == "1";
    facts.bus = busOfDevicePath(!root.empty() && startsWith(node, root + "/") ? node.substr(root.size()) : node);
    return facts;
}

// A network file system becomes DRIVE_REMOTE with no sysfs lookup, uuid or label. Otherwise an
// "sr" device or a disc file system is a CD-ROM, a removable or USB disk is removable, and the
// rest is fixed. Space is filled only when measureSpace is on and statvfs succeeds.
Volume describe(const MountEntry& e, const ScanSources& sources) {
    Volume v;
    v.mountPoint = CString::fromUtf8(e.mountPoint);
    v.source = CString::fromUtf8(e.source);
    v.fileSystem = CString::fromUtf8(e.fsType);
    if (isNetworkFileSystem(e.fsType)) {
        v.kind = DRIVE_REMOTE;
    } else {
        const std::string device = deviceName(e.source);
        const DiskFacts facts = diskFacts(device, sources);
        v.bus = facts.bus;
        v.removableMedia = facts.removableMedia;
        if (startsWith(device, "sr") || e.fsType == "iso9660" || e.fsType == "udf")
            v.kind = DRIVE_CDROM;
        else
            v.kind = facts.removableMedia || facts.bus == BusTypeUsb ? DRIVE_REMOVABLE : DRIVE_FIXED;
        v.uuid = CString::fromUtf8(linkNameFor(sources.diskByUuid, device));
        v.label = CString::fromUtf8(linkNameFor(sources.diskByLabel, device));
    }
    struct statvfs fs {};
    if (sources.measureSpace && statvfs(e.mountPoint.c_str(), &fs) == 0) {
        // f_bavail is what an unprivileged user may use; both products are taken in 64 bits.
        v.totalBytes = uint64_t{fs.f_blocks} * fs.f_frsize;
        v.freeBytes = uint64_t{fs.f_bavail} * fs.f_frsize;
    }
    return v;
}

// The memory file separates fields with a tab and lines with a newline, so these become spaces in
// a key.
std::string sanitizedKey(const CString& key) {
    std::string text = key.toUtf8();
    std::replace(text.begin(), text.end(), '\t', ' ');
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

// Lines are "<letter>\t<key>"; malformed lines and letters outside D to Z are skipped, a missing
// file gives an empty map, and for a repeated key the first line wins.
std::map<std::string, char16_t> readMemory(const CString& file) {
    std::map<std::string, char16_t> remembered;
    std::ifstream in(file.toUtf8());
    for (std::string line; std::getline(in, line);) {
        if (line.size() < 3 || line[1] != '\t' || line[0] < kFirstLetter || line[0] > kLastLetter) continue;
        remembered.emplace(line.substr(2), static_cast<char16_t>(line[0]));
    }
    return remembered;
}

// The text goes to a temporary file beside the target and is renamed over it only when fully
// written, so a failure leaves the old file in place and removes the temporary. Nothing is written
// if the folder cannot be made private.
void writeMemory(const CString& file, const std::map<std::string, char16_t>& remembered) {
    const std::string path = file.toUtf8();
    const std::string folder = path.substr(0, path.find_last_of('/'));
    if (!folders::ensurePrivateFolder(CString::fromUtf8(folder))) return;
    std::string text;
    // Letters are D to Z, so narrowing to char keeps them exactly.
    for (const auto& [key, letter] : remembered) text += static_cast<char>(letter) + ("\t" + key) + '\n';
    // The volumes the user has are the user's to know: the file is private
    // whatever the umask.
    std::string temporary = path + ".XXXXXX";
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return;
    bool written = fchmod(fd, 0600) == 0;
    // Repeats short writes and retries EINTR; a write of 0 bytes counts as failure.
    for (size_t done = 0; written && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        written = n > 0;
        if (written) done += static_cast<size_t>(n);
    }
    if (close(fd) != 0) written = false;
    if (!written || rename(temporary.c_str(), path.c_str()) != 0) unlink(temporary.c_str());
}

UINT kindFromWord(const std::string& word) {
    static const std::map<std::string, UINT> kinds = {{"fixed", DRIVE_FIXED},   {"removable", DRIVE_REMOVABLE},
                                                      {"cdrom", DRIVE_CDROM},   {"network", DRIVE_REMOTE},
                                                      {"ramdisk", DRIVE_RAMDISK}};
    const auto it = kinds.find(word);
    return it == kinds.end() ? DRIVE_UNKNOWN : it->second;
}

// A removable fixture drive with an unlisted bus word is taken as USB.
STORAGE_BUS_TYPE busFromWord(const std::string& word, UINT kind) {
    static const std::map<std::string, STORAGE_BUS_TYPE> buses = {
        {"usb", BusTypeUsb}, {"1394", BusType1394}, {"ata", BusTypeAta}, {"nvme", BusTypeNvme}, {"scsi", BusTypeScsi}};
    const auto it = buses.find(word);
    if (it != buses.end()) return it->second;
    return kind == DRIVE_REMOVABLE ? BusTypeUsb : BusTypeUnknown;
}

}  // namespace

// Each tab-separated line holds letter, mount point, kind, label, uuid, total bytes, free bytes,
// bus and burner. Lines with fewer than two fields or a first field that is not one letter are
// skipped, missing fields become empty through resize(9), empty numbers read as 0, and the letter
// is upper-cased with C allowed. A burner is kept only with the "emu:" prefix, and removableMedia
// follows from the kind.
std::vector<Drive> fixtureDrives(const std::string& file) {
    std::vector<Drive> drives;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> f;
        std::istringstream fields(line);
        for (std::string field; std::getline(fields, field, '\t');) f.push_back(field);
        if (f.size() < 2 || f[0].size() != 1 || !isalpha(static_cast<unsigned char>(f[0][0]))) continue;
        f.resize(9);
        Drive d;
        d.letter = static_cast<char16_t>(toupper(static_cast<unsigned char>(f[0][0])));
        d.volume.mountPoint = CString::fromUtf8(f[1]);
        d.volume.kind = kindFromWord(f[2]);
        d.volume.label = CString::fromUtf8(f[3]);
        d.volume.uuid = CString::fromUtf8(f[4]);
        d.volume.totalBytes = std::strtoull(f[5].c_str(), nullptr, 10);
        d.volume.freeBytes = std::strtoull(f[6].c_str(), nullptr, 10);
        d.volume.bus = busFromWord(f[7], d.volume.kind);
        d.volume.removableMedia = d.volume.kind == DRIVE_REMOVABLE || d.volume.kind == DRIVE_CDROM;
        if (startsWith(f[8], "emu:")) d.volume.burner = CString::fromUtf8(f[8]);
        drives.push_back(std::move(d));
    }
    return drives;
}

namespace {

// C takes the facts of the volume holding the home folder when known, but its mount point is
// always the home folder and its kind always fixed.
Drive homeDrive(const std::optional<Volume>& system) {
    Drive c;
    c.letter = u'C';
    if (system) c.volume = *system;
    c.volume.mountPoint = folders::home();
    c.volume.kind = DRIVE_FIXED;
    return c;
}

// Serializes the read, change and write of the memory file within the process.
std::mutex memoryMutex;

}  // namespace

// The burner comes first so that a drive keeps one key, and one letter, whatever disc it holds;
// then uuid, label and, last, the source device.
CString Volume::key() const {
    if (!burner.IsEmpty()) return u"BURNER=" + burner;
    if (!uuid.IsEmpty()) return u"UUID=" + uuid;
    if (!label.IsEmpty()) return u"LABEL=" + label;
    return u"SOURCE=" + source;
}

namespace {

// The optical drives sysfs lists ("sr0", "sr1"), in name order.
std::vector<std::string> opticalDrives(const ScanSources& sources) {
    // Sorted so that drives without a remembered letter take letters in a fixed order.
    std::vector<std::string> names;
    DIR* dir = opendir((sources.sysfs + "/class/block").c_str());
    if (!dir) return names;
    while (const dirent* entry = readdir(dir))
        if (startsWith(entry->d_name, "sr")) names.push_back(entry->d_name);
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// A burner keeps its letter whatever disc it holds: a mounted disc's volume
// is remembered by the drive, and a drive with no mounted disc (none, or a
// blank one) is listed without a mount point.
void addBurners(std::vector<Volume>& volumes, const ScanSources& sources) {
    // Every non-network volume on this drive is marked with the burner, so its key becomes the
    // drive's. A drive with nothing mounted gets a volume with no mount point, which isPresent
    // reports as absent.
    for (const std::string& name : opticalDrives(sources)) {
        const CString address = CString::fromUtf8("/dev/" + name);
        bool mounted = false;
        for (Volume& v : volumes)
            if (v.kind != DRIVE_REMOTE && deviceName(v.source.toUtf8()) == name) {
                v.burner = address;
                mounted = true;
            }
        if (mounted) continue;
        Volume v;
        v.kind = DRIVE_CDROM;
        v.source = address;
        v.burner = address;
        v.removableMedia = true;
        volumes.push_back(std::move(v));
    }
}

}  // namespace

// The first pass collects the devices mounted at system points. `seen` maps an identity, the
// share's source for network file systems and the device number for the rest, to the volume's
// index and its chosen entry; these pointers stay valid because `entries` outlives the loop.
std::vector<Volume> scanVolumes(const ScanSources& sources) {
    const std::vector<MountEntry> entries = readMountInfo(sources.mountInfo);
    std::set<std::string> systemDevices;
    for (const MountEntry& e : entries)
        if (isSystemMountPoint(e.mountPoint)) systemDevices.insert(e.device);
    std::vector<Volume> volumes;
    std::map<std::string, std::pair<size_t, const MountEntry*>> seen;
    for (const MountEntry& e : entries) {
        const bool network = isNetworkFileSystem(e.fsType);
        if (!network && (!isBlockMount(e) || systemDevices.count(e.device))) continue;
        const std::string id = network ? "net " + e.source : "dev " + e.device;
        if (const auto it = seen.find(id); it != seen.end()) {
            // The file system's own root wins over a folder of it mounted elsewhere.
            const MountEntry*& chosen = it->second.second;
            if (isBetterMount(e, *chosen)) {
                chosen = &e;
                // Only the mount point follows the better entry; the other facts stay those of the
                // first one described.
                volumes[it->second.first].mountPoint = CString::fromUtf8(e.mountPoint);
            }
            continue;
        }
        seen.emplace(id, std::make_pair(volumes.size(), &e));
        volumes.push_back(describe(e, sources));
    }
    addBurners(volumes, sources);
    return volumes;
}

// The longest mount point above the path wins, and "/" is above every path: for "/home/u" with "/"
// and "/home" mounted, "/home". With >=, a later entry of equal length replaces an earlier one.
std::optional<Volume> volumeHolding(const ScanSources& sources, const CString& path) {
    const std::string target = path.toUtf8();
    const MountEntry* best = nullptr;
    const std::vector<MountEntry> entries = readMountInfo(sources.mountInfo);
    for (const MountEntry& e : entries) {
        const bool above = e.mountPoint == "/" || target == e.mountPoint || startsWith(target, e.mountPoint + "/");
        if (above && (!best || e.mountPoint.size() >= best->mountPoint.size())) best = &e;
    }
    return best ? std::optional<Volume>(describe(*best, sources)) : std::nullopt;
}

// A volume keeps its remembered letter unless a volume earlier in the list already took it. The
// others get the lowest letter from D to Z that is neither used nor remembered for any volume;
// failing that, a letter remembered for an absent volume, whose memory is dropped. A volume left
// without a letter is not listed. Example: memory {UUID=a: D}, volumes [UUID=b]: D stays reserved
// for a, b gets E.
std::vector<Drive> assignLetters(const std::vector<Volume>& volumes, const CString& memoryFile) {
    std::lock_guard lock(memoryMutex);
    std::map<std::string, char16_t> remembered = readMemory(memoryFile);
    std::set<char16_t> rememberedLetters, used;
    for (const auto& entry : remembered) rememberedLetters.insert(entry.second);
    std::set<std::string> present;
    for (const Volume& v : volumes) present.insert(sanitizedKey(v.key()));

    std::vector<Drive> drives;
    std::vector<const Volume*> unlettered;
    for (const Volume& v : volumes) {
        const auto it = remembered.find(sanitizedKey(v.key()));
        if (it != remembered.end() && used.insert(it->second).second)
            drives.push_back(Drive{it->second, v});
        else
            unlettered.push_back(&v);
    }
    bool changed = false;
    for (const Volume* v : unlettered) {
        char16_t letter = 0;
        for (char16_t l = kFirstLetter; l <= kLastLetter && !letter; ++l)
            if (!used.count(l) && !rememberedLetters.count(l)) letter = l;
        // All letters taken: reuse one remembered for a volume that is absent.
        for (auto it = remembered.begin(); !letter && it != remembered.end(); ++it)
            if (!present.count(it->first) && !used.count(it->second)) {
                letter = it->second;
                remembered.erase(it);
                break;
            }
        if (!letter) continue;
        used.insert(letter);
        remembered[sanitizedKey(v->key())] = letter;
        changed = true;
        drives.push_back(Drive{letter, *v});
    }
    // The file is rewritten only when a letter was newly given.
    if (changed) writeMemory(memoryFile, remembered);
    return drives;
}

std::vector<Drive> letteredVolumes(const ScanSources& sources) {
    // A non-empty variable names a fixture file that replaces the scan and the letter memory.
    if (const char* fixture = std::getenv("BRIMVEL_DRIVES"); fixture && *fixture) return fixtureDrives(fixture);
    return assignLetters(scanVolumes(sources), folders::appConfig() + u"/drives");
}

// Each call rescans and may rewrite the memory. C is added only when no drive has it; under a
// fixture it gets no volume facts. The result is sorted by letter.
std::vector<Drive> driveTable() {
    const ScanSources sources;
    std::vector<Drive> drives = letteredVolumes(sources);
    const bool hasC = std::any_of(drives.begin(), drives.end(), [](const Drive& d) { return d.letter == u'C'; });
    if (!hasC) drives.push_back(homeDrive(std::getenv("BRIMVEL_DRIVES") ? std::nullopt
                                                                           : volumeHolding(sources, folders::home())));
    std::sort(drives.begin(), drives.end(), [](const Drive& a, const Drive& b) { return a.letter < b.letter; });
    return drives;
}

std::optional<Drive> findDrive(char16_t letter) {
    // Lower-case letters are matched as upper-case.
    if (letter >= u'a' && letter <= u'z') letter = static_cast<char16_t>(letter - u'a' + u'A');
    for (Drive& d : driveTable())
        if (d.letter == letter) return std::move(d);
    return std::nullopt;
}

// A drive whose mount point is empty, such as a burner without a mounted disc, is never present.
bool isPresent(const Drive& drive) { return isDirectory(drive.volume.mountPoint.toUtf8()); }

CString driveLabel(const Drive& drive) {
    return drive.letter == u'C' ? translateText(u"MsgHomeFolder") : drive.volume.label;
}

std::optional<CString> mountPointOf(char16_t letter) {
    const auto drive = findDrive(letter);
    if (!drive || !isPresent(*drive)) return std::nullopt;
    return drive->volume.mountPoint;
}

// Compares exact strings, and shares count as mount points too.
bool isVolumeMountPoint(const CString& native) {
    const std::vector<CString> mountPoints = volumeMountPoints();
    return std::find(mountPoints.begin(), mountPoints.end(), native) != mountPoints.end();
}

std::vector<CString> volumeMountPoints() {
    std::vector<CString> mountPoints;
    for (const Drive& d : driveTable())
        if (!d.volume.mountPoint.IsEmpty()) mountPoints.push_back(d.volume.mountPoint);
    for (const shares::Share& s : shares::shareTable()) mountPoints.push_back(s.mountPoint);
    return mountPoints;
}

}  // namespace platform::drives

namespace {

// Accepts "E:", "E:\" and "E:/" in either case; anything else, null included, gives 0.
char16_t rootLetter(LPCWSTR root) {
    const std::u16string_view text(root ? root : u"");
    const bool letter = !text.empty() && ((text[0] >= u'A' && text[0] <= u'Z') || (text[0] >= u'a' && text[0] <= u'z'));
    const bool shape = text.size() == 2 || (text.size() == 3 && (text[2] == u'\\' || text[2] == u'/'));
    return letter && shape && text[1] == u':' ? text[0] : 0;
}

std::optional<platform::drives::Drive> presentDrive(LPCWSTR root) {
    const char16_t letter = rootLetter(root);
    auto drive = letter ? platform::drives::findDrive(letter) : std::nullopt;
    return drive && platform::drives::isPresent(*drive) ? drive : std::nullopt;
}

// Copies at most size - 1 characters and always terminates; a null buffer or zero size gets
// nothing.
void copyText(const CString& text, LPWSTR buffer, DWORD size) {
    if (!buffer || size == 0) return;
    const size_t n = std::min<size_t>(static_cast<size_t>(text.GetLength()), size - 1);
    std::copy_n(text.GetString(), n, buffer);
    buffer[n] = 0;
}

}  // namespace

// The burner check comes before isPresent, so a burner without a disc is a CD-ROM; a letter
// missing from the table, or whose mount point is not a folder, is DRIVE_NO_ROOT_DIR.
UINT GetDriveTypeW(LPCWSTR root) {
    // A burner without a mounted disc is still a CD-ROM drive, so that a
    // blank disc can be chosen as a target.
    const char16_t letter = rootLetter(root);
    const auto drive = letter ? platform::drives::findDrive(letter) : std::nullopt;
    if (drive && !drive->volume.burner.IsEmpty()) return DRIVE_CDROM;
    return drive && platform::drives::isPresent(*drive) ? drive->volume.kind : DRIVE_NO_ROOT_DIR;
}

BOOL GetVolumeInformationW(LPCWSTR root, LPWSTR name, DWORD nameSize, DWORD* serial, DWORD* maxComponentLength,
                           DWORD* flags, LPWSTR fileSystemName, DWORD fileSystemNameSize) {
    const auto drive = presentDrive(root);
    if (!drive) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    copyText(platform::drives::driveLabel(*drive), name, nameSize);
    copyText(drive->volume.fileSystem, fileSystemName, fileSystemNameSize);
    // The serial is derived from the uuid's hash, cut to 32 bits.
    if (serial) *serial = static_cast<DWORD>(std::hash<CString>()(drive->volume.uuid));
    if (maxComponentLength) *maxComponentLength = 255;
    if (flags) *flags = 0;
    return TRUE;
}

// Bit 0 stands for A: with C and E present the mask is 0x14.
DWORD GetLogicalDrives() {
    DWORD mask = 0;
    for (const auto& d : platform::drives::driveTable())
        if (platform::drives::isPresent(d)) mask |= 1u << (d.letter - u'A');
    return mask;
}

// Uses the mount table directly, not the drive table: the mount point holding the path with a
// trailing slash, or "/" when none does. `size` counts the terminator, so "/media/usb/" needs 12;
// a null buffer fails like a short one.
BOOL GetVolumePathNameW(LPCWSTR path, LPWSTR volumePath, DWORD size) {
    std::string native;
    if (!platform::nativePath(path, native)) return FALSE;
    const auto entries = platform::readMountInfo(platform::mountInfoPath());
    const platform::MountEntry* entry = platform::mountHolding(entries, native);
    std::string point = entry ? entry->mountPoint : std::string("/");
    if (point.back() != '/') point += '/';
    const std::u16string text = platform::utf8ToUtf16(point);
    if (!volumePath || text.size() + 1 > size) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return FALSE;
    }
    std::copy(text.begin(), text.end(), volumePath);
    volumePath[text.size()] = 0;
    return TRUE;
}

// The path must exist. Under a fixture, the drive with the longest mount point holding the path
// supplies the figures, with available and free equal; otherwise statvfs does, where available
// excludes the blocks only a privileged user may take and free includes them.
BOOL GetDiskFreeSpaceExW(LPCWSTR directory, ULARGE_INTEGER* freeBytesAvailable, ULARGE_INTEGER* totalBytes,
                         ULARGE_INTEGER* totalFreeBytes) {
    std::string native;
    if (!platform::nativePath(directory, native)) return FALSE;
    struct stat st {};
    if (stat(native.c_str(), &st) != 0) {
        platform::setLastErrorForPath(errno, native);
        return FALSE;
    }
    uint64_t total = 0, available = 0, free = 0;
    const platform::drives::Volume* listed = nullptr;
    std::vector<platform::drives::Drive> fixture;
    if (const char* file = std::getenv("BRIMVEL_DRIVES"); file && *file) fixture = platform::drives::fixtureDrives(file);
    for (const auto& drive : fixture) {
        const std::string point = drive.volume.mountPoint.toUtf8();
        // A drive without a mounted medium (a burner's) holds no path.
        const bool holds = !point.empty() && (native == point || native.rfind(point + "/", 0) == 0);
        if (holds && (!listed || point.size() > listed->mountPoint.toUtf8().size())) listed = &drive.volume;
    }
    if (listed) {
        total = listed->totalBytes;
        available = free = listed->freeBytes;
    } else {
        struct statvfs fs {};
        if (statvfs(native.c_str(), &fs) != 0) {
            platform::setLastErrorFromErrno(errno);
            return FALSE;
        }
        total = uint64_t{fs.f_blocks} * fs.f_frsize;
        available = uint64_t{fs.f_bavail} * fs.f_frsize;
        free = uint64_t{fs.f_bfree} * fs.f_frsize;
    }
    if (freeBytesAvailable) freeBytesAvailable->QuadPart = available;
    if (totalBytes) totalBytes->QuadPart = total;
    if (totalFreeBytes) totalFreeBytes->QuadPart = free;
    return TRUE;
}
