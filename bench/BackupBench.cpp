// Times one real backup or restore of a folder with the program's own
// operations, on a disk storage, without a window: settings, profiles, logs
// and caches live in a private temporary folder that is removed at the end.
//
//   backup_bench backup --source DIR --storage DIR [--compress]
//                       [--cipher AES|FastAES|DES] [--no-verify] [--no-count]
//   backup_bench restore --storage DIR --to DIR [--no-count]
//
// The password comes from BRIMVEL_PASSWORD only. Prints one JSON line:
// {"operation":..., "files":..., "bytes":..., "seconds":..., "MB/s":...,
// "errors":...}, MB/s being source (or restored) bytes / 10^6 / seconds and
// errors the items that failed. It exits 1 when an item failed (the line is
// printed all the same) and without a line when the run itself failed. With
// --no-count the files are not counted afterwards (the line has no "files",
// "bytes" and "MB/s"), so a clock around the whole process times the run
// alone.
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backup/BackupStorageInfo.h"
#include "backup/FileStorageIndex.h"
#include "backup/StorableItem.h"
#include "devices/SimpleDevice.h"
#include "filesystem/FileSystemItems.h"
#include "operations/BackupOperation.h"
#include "operations/BackupReport.h"
#include "operations/RestoreOperation.h"
#include "operations/StorageInfoOperation.h"
#include "operations/StorageServices.h"
#include "platform/time/FileTime.h"
#include "settings/ProfileManager.h"
#include "settings/Settings.h"
#include "settings/SettingsKeys.h"
#include "shared/BackupErrors.h"
#include "shared/EasyException.h"
#include "shared/Paths.h"
#include "xml/LangDictionary.h"

namespace {

namespace fs = std::filesystem;

constexpr char16_t kProfile[] = u"bench";

int usage() {
    std::fprintf(stderr,
                 "usage: backup_bench backup --source DIR --storage DIR [--compress] [--cipher AES|FastAES|DES] "
                 "[--no-verify] [--no-count]\n"
                 "       backup_bench restore --storage DIR --to DIR [--no-count]\n"
                 "The password is taken from BRIMVEL_PASSWORD.\n");
    return 2;
}

struct Options {
    std::string operation;
    std::string source;
    std::string storage;
    std::string to;
    std::string cipher;
    bool compress = false;
    bool verify = true;
    bool count = true;
};

std::optional<Options> parse(int argc, char** argv) {
    if (argc < 2) return std::nullopt;
    Options options;
    options.operation = argv[1];
    if (options.operation != "backup" && options.operation != "restore") return std::nullopt;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--compress") {
            options.compress = true;
        } else if (arg == "--no-verify") {
            options.verify = false;
        } else if (arg == "--no-count") {
            options.count = false;
        } else if (arg == "--source" && hasValue) {
            options.source = argv[++i];
        } else if (arg == "--storage" && hasValue) {
            options.storage = argv[++i];
        } else if (arg == "--to" && hasValue) {
            options.to = argv[++i];
        } else if (arg == "--cipher" && hasValue) {
            options.cipher = argv[++i];
            if (options.cipher != "AES" && options.cipher != "FastAES" && options.cipher != "DES") return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    if (options.storage.empty()) return std::nullopt;
    if (options.operation == "backup" ? options.source.empty() : options.to.empty()) return std::nullopt;
    return options;
}

// A private home for everything the program keeps per user, removed again.
class PrivateFolders {
public:
    PrivateFolders() {
        std::string pattern = (fs::temp_directory_path() / "backup_bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
        root_ = pattern;
        const std::pair<const char*, const char*> variables[] = {
            {"HOME", "home"},
            {"XDG_CONFIG_HOME", "config"},
            {"XDG_DATA_HOME", "data"},
            {"XDG_CACHE_HOME", "cache"},
            {"XDG_STATE_HOME", "state"},
            {"BRIMVEL_SYSTEM_CONFIG_DIR", "system"},
        };
        for (const auto& [name, folder] : variables) {
            fs::create_directories(root_ / folder);
            setenv(name, (root_ / folder).c_str(), 1);
        }
        unsetenv("XDG_RUNTIME_DIR");
        setenv("BRIMVEL_NONINTERACTIVE", "1", 1);
    }
    ~PrivateFolders() {
        std::error_code error;
        fs::remove_all(root_, error);
    }
    PrivateFolders(const PrivateFolders&) = delete;
    PrivateFolders& operator=(const PrivateFolders&) = delete;

    fs::path at(const char* folder) const { return root_ / folder; }

private:
    fs::path root_;
};

// The storage on the given folder and a local cache copy in the private
// folders, as the devices area gives them to the program.
class BenchStorageServices : public StorageServices {
public:
    BenchStorageServices(std::shared_ptr<Device> target, std::shared_ptr<Device> cache)
        : target_(std::move(target)), cache_(std::move(cache)) {}
    std::shared_ptr<Device> createTargetDevice() override { return target_; }
    std::shared_ptr<Device> createLocalCacheDevice() override { return cache_; }
    CString getStorageUserName() override { return kProfile; }

private:
    std::shared_ptr<Device> target_;
    std::shared_ptr<Device> cache_;
};

// The running program without a window: dictionary, settings with the
// bench's profile, file items and storage services.
class Program {
public:
    Program(const PrivateFolders& folders, const std::string& storage) {
        CLangDictionary::Create(CString::fromUtf8(BRIMVEL_SOURCE_DICTIONARY));
        CLangDictionary::Instance().SetLanguage(u"English");
        CLangDictionary::Instance().LoadLanguage();
        bool created = false;
        if (!settings::initialize(created)) throw std::runtime_error("the settings cannot be started");
        settings::details::ProfileManager::check()->create(kProfile);
        settings::set<CString>(settings::keys::CurrentUser, kProfile, settings::kCommonProfile);
        registerFileSystemItems();
        fs::create_directories(storage);
        fs::create_directories(folders.at("cache") / "brimvel" / "Cache" / "target");
        target = std::make_shared<SimpleDevice>(CString::fromUtf8(fs::absolute(storage).string()));
        services = std::make_unique<BenchStorageServices>(
            target,
            std::make_shared<SimpleDevice>(CString::fromUtf8((folders.at("cache") / "brimvel/Cache/target").string())));
        setStorageServices(services.get());
    }
    ~Program() {
        StorageInfoOperation::DropCached();
        setStorageServices(nullptr);
        settings::shutdown();
        CLangDictionary::Destroy();
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    std::shared_ptr<Device> target;

private:
    std::unique_ptr<BenchStorageServices> services;
};

struct Tally {
    unsigned long long files = 0;
    unsigned long long bytes = 0;
};

// Regular files below a folder, links not followed (as a backup sees them);
// what cannot be reached is not counted.
Tally tally(const fs::path& root) {
    Tally result;
    std::error_code error;
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        std::error_code entryError;
        if (it->is_symlink(entryError) || !it->is_regular_file(entryError)) continue;
        const uintmax_t size = it->file_size(entryError);
        if (entryError) continue;
        ++result.files;
        result.bytes += size;
    }
    return result;
}

// The folder and file records at the top of the stored index.
std::vector<CString> storedItems(const std::shared_ptr<Device>& device) {
    StorageInfoOperation loader(device, kProfile);
    std::unique_ptr<BackupStorageInfo> info(loader.loadIndex(true));
    if (!info || !info->getIndex()) throw std::runtime_error("the storage holds no backup of this bench");
    Index::FileStorageIndex& index = *info->getIndex();
    std::vector<CString> items;
    for (auto record = index.begin(index.root()); !record.isEnd(); ++record) {
        const DWORD sign = record.getSign();
        if (sign == FolderItemType || sign == FileItemType || sign == VersionedFileItemType)
            items.push_back(record.getName());
    }
    return items;
}

// Runs the operation; the items its report counted as failed. An error that
// ended the run without failed items is the run's own and is thrown.
unsigned long long run(AbstractOperation& operation) {
    operation.report = std::make_shared<BackupReport>();
    CString failure;
    try {
        operation.execute();
    } catch (const BackupError& error) {
        failure = error.text;
    } catch (const CEasyException& error) {
        failure = error.GetText(true);
    } catch (const CAbortedException&) {
        throw std::runtime_error("aborted");
    }
    const unsigned long long errors = operation.report->getErrorCount();
    if (!failure.IsEmpty() && errors == 0) throw std::runtime_error(failure.toUtf8());
    if (!failure.IsEmpty()) std::fprintf(stderr, "backup_bench: %s\n", failure.toUtf8().c_str());
    return errors;
}

struct Timed {
    double seconds = 0;
    unsigned long long errors = 0;
};

CString password() {
    const char* value = getenv("BRIMVEL_PASSWORD");
    return value ? CString::fromUtf8(value) : CString();
}

Timed timeBackup(Program& program, const Options& options) {
    const CString cipher = CString::fromUtf8(options.cipher);
    if (!cipher.IsEmpty() && password().IsEmpty()) throw std::runtime_error("BRIMVEL_PASSWORD is not set");
    const CString source = CString::fromUtf8(fs::absolute(options.source).lexically_normal().string());
    BackupOperation operation(program.target, kProfile, {Util::NormalizePath(source, false)}, options.verify,
                              options.compress, cipher, password(), nullptr);
    const auto start = std::chrono::steady_clock::now();
    Timed timed;
    timed.errors = run(operation);
    timed.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return timed;
}

Timed timeRestore(Program& program, const Options& options) {
    const fs::path to = fs::absolute(options.to).lexically_normal();
    fs::create_directories(to);
    const auto start = std::chrono::steady_clock::now();
    Timed timed;
    const std::vector<CString> items = storedItems(program.target);
    for (const CString& item : items) {
        // One item goes into the folder itself, several each into a folder
        // of its name.
        fs::path target = to;
        if (items.size() > 1) target /= fs::path(item.toUtf8()).filename();
        fs::create_directories(target);
        RestoreOperation operation(program.target, kProfile, item, password(), CString::fromUtf8(target.string()), true,
                                   static_cast<LONGLONG>(platform::systemTimeTicks()));
        operation.ignoreReleaseDelayMs = 0;
        timed.errors += run(operation);
    }
    timed.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return timed;
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<Options> options = parse(argc, argv);
    if (!options) return usage();
    try {
        const PrivateFolders folders;
        Timed timed;
        {
            Program program(folders, options->storage);
            timed = options->operation == "backup" ? timeBackup(program, *options) : timeRestore(program, *options);
        }
        std::printf("{\"operation\":\"%s\",", options->operation.c_str());
        if (options->count) {
            const Tally counted = tally(options->operation == "backup" ? options->source : options->to);
            const double rate = timed.seconds > 0 ? static_cast<double>(counted.bytes) / 1e6 / timed.seconds : 0;
            std::printf("\"files\":%llu,\"bytes\":%llu,", counted.files, counted.bytes);
            std::printf("\"seconds\":%.3f,\"MB/s\":%.1f,", timed.seconds, rate);
        } else {
            std::printf("\"seconds\":%.3f,", timed.seconds);
        }
        std::printf("\"errors\":%llu}\n", timed.errors);
        if (timed.errors == 0) return 0;
        std::fprintf(stderr, "backup_bench: %llu items failed\n", timed.errors);
        return 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "backup_bench: %s\n", error.what());
        return 1;
    }
}
