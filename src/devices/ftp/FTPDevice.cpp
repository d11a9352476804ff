/*
 * Keeps a backup storage on an FTP server through one EasyCurl connection. The constructor parses
 * the URL and the proxy login into settings. open logs in through connect, which finds the login's
 * entry folder, moves into the storage folder below it and detects the storage format. buildPath
 * maps each storage location to a server path under root. knownFolders caches folders known to
 * exist, so makeFolders and folderExists can skip round trips. open and close clear root,
 * storageRootName and knownFolders, and the file operations call reopen first so they find the
 * device opened.
 */
#include "FTPDevice.h"

#include <curl/curl.h>

#include <exception>
#include <optional>

#include "CurlFileFind.h"
#include "EasyCurl.h"
#include "EasyCurlParams.h"
#include "FTPDownloader.h"
#include "FTPUploader.h"
#include "ListingLines.h"
#include "backup/CopyFile.h"
#include "devices/FakeProgress.h"
#include "devices/StoragePath.h"
#include "platform/errors/LastError.h"
#include "platform/messages/UiDispatcher.h"
#include "platform/text/TextTranslator.h"
#include "shared/Assertion.h"
#include "shared/BackupErrors.h"
#include "shared/EasyException.h"
#include "shared/StringUtils.h"
#include "shared/SystemProbes.h"
#include "shared/TextEncodings.h"
#include "shared/Trace.h"

namespace {

constexpr char16_t kSharedUser[] = u"Default User";
// How long a log-in is expected to take at most, for the simulated progress.
constexpr int kConnectSeconds = 120;

CString translate(const char16_t* key) {
    return platform::translateText(key);
}

// The entry folder usually ends with "/" ("/" itself) and the URL's folder
// always starts with one; the two are joined without doubling it.
CString joinFolders(const CString& entry, const CString& path) {
    // With entry "/home/u/" and path "/backup/" the result is "/home/u/backup/".
    if (endsWith(entry, u"/") && startsWith(path, u"/")) return entry + path.Mid(1);
    return entry + path;
}

// A listed name that cannot lead outside the folder listed: walks would
// revisit "." and "..", and a name with "/" names another folder.
bool isListedName(const CString& name) {
    return !name.IsEmpty() && name != u"." && name != u".." && name.Find(u'/') < 0;
}

// A users-folder entry names a user only in the exact form the program
// writes; anything else someone put there is not a user's storage.
bool userOfFolder(const CString& folderName, CString& user) {
    // The decoded name must encode back to exactly the folder name, so only folders in the written
    // form count as users.
    user = decodeFileName(folderName);
    return !user.IsEmpty() && encodeFileName(user) == folderName;
}

}  // namespace

FTPDevice::FTPDevice(const CString& url, const CString& user, const CString& password, bool useProxy,
                     const CString& firewallLogin, const CString& firewallPassword) {
    FtpUrlParts parts;
    // An empty or unsplittable URL leaves valid false and creates no connection; open then throws
    // AbsentMediaError before any use of it.
    if (url.IsEmpty() || !splitFtpUrl(url, parts)) return;
    valid = true;
    settings.port = parts.port;
    settings.server = startsWith(parts.host, u"ftp://") ? parts.host : u"ftp://" + parts.host;
    // The path always ends with "/", which joinFolders and buildPath rely on.
    settings.path = endsWith(parts.path, u"/") ? parts.path : parts.path + u"/";
    settings.user = user;
    settings.password = password;
    settings.useProxy = useProxy;
    if (useProxy) {
        std::vector<CString> login;
        // The firewall login reads as "name@host:port": "bob@proxy:1080" gives login bob, host
        // proxy and port 1080. With no "@" the device is invalid. A missing port gives 0, which
        // leaves libcurl's default.
        tokenize(firewallLogin, u'@', login);
        if (login.size() < 2) {
            valid = false;
            return;
        }
        settings.proxyLogin = login[0];
        std::vector<CString> address;
        tokenize(login[1], u':', address);
        if (!address.empty()) settings.proxyHost = address[0];
        settings.proxyPort = address.size() > 1 ? toInt(address[1]) : 0;
        settings.proxyPassword = firewallPassword;
    }
    connection = std::make_unique<EasyCurl>(u"StorageData", EasyCurlParams(settings));
}

FTPDevice::~FTPDevice() {
    if (opened) FTPDevice::close(nullptr, false, true);
}

bool FTPDevice::isMediaPresent() {
    return valid && countActiveNetworkInterfaces() > 0;
}

bool FTPDevice::send(const CString& command) {
    return connection->sendCommand(command, false) == CURLE_OK;
}

void FTPDevice::reopen() {
    if (!opened) open(nullptr);
}

bool FTPDevice::open(ProgressInfo* progress) {
    if (opened) return true;
    if (!valid) throw AbsentMediaError(translate(u"ErrBackupPathEmpty"));
    // State is cleared before connecting, so a failed attempt leaves no stale root or cached
    // folders.
    root.Empty();
    storageRootName.Empty();
    knownFolders.clear();
    bool connected = false;
    try {
        connected = connect(progress);
    } catch (const std::exception& e) {
        trace(u"[ CurlFTPStorageData::CurlFTPStorageData ] <error> %s", CString::fromUtf8(e.what()));
        throw CEasyException(CString::fromUtf8(e.what()), settings.server, false);
    }
    if (!connected) {
        // errorDetail, set by connect, is added to the message and then emptied for the next
        // attempt.
        CString message = FormatString(translate(u"ErrPathNotAvailableFTP"), ftpLocation(settings));
        message += errorDetail;
        errorDetail.Empty();
        throw CEasyException(message, false);
    }
    opened = true;
    return true;
}

bool FTPDevice::connect(ProgressInfo* progress) {
    // Off the UI thread the log-in may take long while a window shows the
    // progress: the bar moves meanwhile. It stops when this returns.
    std::optional<Activity::FakeProgress> simulated;
    if (progress) {
        const CString status =
            FormatString(translate(u"MsgConnectToHostname"), CString::fromUtf8(connection->getUrl()));
        const platform::UiDispatcher* ui = platform::uiDispatcher();
        if (ui && !ui->isUiThread())
            simulated.emplace(progress, kConnectSeconds, status);
        else
            progress->setStatus(status, CString());
    }
    // PWD is the first command, so this is where the log-in happens and where its failure shows.
    if (const int logged = connection->sendCommand(u"PWD", false); logged != CURLE_OK) {
        // A refused certificate is named, so that it is not taken for a
        // wrong password or a server that is down.
        const std::string tls = connection->tlsFailureText(logged);
        if (!tls.empty()) errorDetail = FormatString(u" ( %s )", CString::fromUtf8(tls));
        return false;
    }
    const char* entry = nullptr;
    // The entry path is the folder the server placed the log-in in; the storage path is taken
    // relative to it.
    const CURLcode got = curl_easy_getinfo(connection->handle(), CURLINFO_FTP_ENTRY_PATH, &entry);
    if (got != CURLE_OK || !entry) {
        errorDetail = FormatString(u" ( can't get FTP entry path, error code: 0x%x )", static_cast<int>(got));
        return false;
    }
    root = CString::fromUtf8(entry);
    // The reply is lowercased and "unix" is tested after "windows", so a reply that names both
    // gives 1. Without a reply, serverType keeps its value.
    if (connection->sendCommand(u"SYST", true) == CURLE_OK) {
        CString reply = CString::fromUtf8(connection->getResponse());
        reply.MakeLower();
        if (reply.Find(u"windows") >= 0) serverType = 2;
        if (reply.Find(u"unix") >= 0) serverType = 1;
    }
    const CString target = joinFolders(root, settings.path);
    const CString command = u"CWD " + target;
    const int moved = connection->sendCommand(command, false);
    if (moved != CURLE_OK) {
        errorDetail =
            FormatString(u" ( specified storage path does not exists, command: %s, error code: 0x%x )", command, moved);
        return false;
    }
    root = target;
    // root ends with "/", so its parent is root without the slash: "/home/u/backup/" caches
    // "/home/u/backup".
    knownFolders.insert(parentPath(root));
    storageFormat = PerUser;
    storageRootName = kStorageRootFolder;
    const StorageLocation shared(UserFolder, kSharedUser);
    // The probe is the shared user's folder under the storage root. Without it the storage is
    // taken as new and PerUser, and nothing is scanned.
    const bool exists = folderExists(parentPath(buildPath(storageRootName, shared, {}, false)), true);
    simulated.reset();
    if (!exists) return true;
    if (progress) {
        progress->setTotal(1);
        progress->setProgress(0, translate(u"MsgDetermStorageFormat"), CString());
    }
    // An index.xml in the shared folder marks the old format. Otherwise that folder's tree is
    // scanned into knownFolders.
    if (fileExists(buildPath(storageRootName, shared, u"index.xml", false))) storageFormat = OldXmlIndex;
    if (progress) progress->setProgressValue(1);
    if (storageFormat == PerUser) scanFolders(buildPath(storageRootName, shared, {}, false), 0, false, progress);
    return true;
}

CString FTPDevice::buildPath(const CString& folderName, const StorageLocation& location, const CString& relativePath,
                             bool flat) const {
    const CString& user = location.user;
    const CString& relative = relativePath;
    // Stored names may come from an index on a shared server.
    if (location.kind <= IconsFolder && !relative.IsEmpty()) checkStoredName(location, relative);
    // Every kind reduces to a UserFolder path. Example: root "/r/", folderName "S", kind
    // FilesFolder, an empty user and relative "abcdef12" give "files/ef/abcdef12", then
    // "/r/S/files/ef/abcdef12". A named user adds "users/<encoded user>/" after "S/".
    switch (location.kind) {
        case IndexFolder:
            return buildPath(folderName, {UserFolder, user}, u"index/" + relative, flat);
        case FilesFolder: {
            const int length = relative.GetLength();
            // The fan folder is the two characters before the last two. Names under 4 characters,
            // or a flat path, go straight into files/.
            const CString fan = length >= 4 && !flat ? relative.Mid(length - 4, 2) + u"/" : CString();
            return buildPath(folderName, {UserFolder, user}, u"files/" + fan + relative, flat);
        }
        case IconsFolder:
            return buildPath(folderName, {UserFolder, user}, u"icons/" + relative, flat);
        case UsersFolder:
            return buildPath(folderName, {UserFolder, {}}, u"users/" + relative, flat);
        case StorageRoot:
            return buildPath(folderName, {UserFolder, {}}, relative, flat);
        case UserFolder: {
            CString result = root + folderName;
            if (!endsWith(result, u"/")) result += u'/';
            if (!user.IsEmpty()) result += u"users/" + encodeFileName(user) + u"/";
            return result + relative;
        }
    }
    BRIMVEL_ASSERT(false);
    return {};
}

// Examples: "/a/b/" gives "/a/b", and "/a/b" gives "/a". A path without "/" comes back unchanged.
CString FTPDevice::parentPath(const CString& path) {
    const int last = path.ReverseFind(u'/');
    return last < 0 ? path : path.Left(last);
}

// buildPath with an empty relative path ends in "/", so this is the location's folder without the
// trailing slash.
CString FTPDevice::folderOf(const StorageLocation& location) const {
    return parentPath(buildPath(storageRootName, location, {}, false));
}

// Without askServer only the cache answers. With it a CWD decides, and success is cached; a failed
// CWD does not remove a cached entry.
bool FTPDevice::folderExists(const CString& path, bool askServer) {
    const bool found = knownFolders.count(path) != 0;
    if (!askServer) return found;
    if (!send(u"CWD " + path)) return false;
    knownFolders.insert(path);
    return true;
}

void FTPDevice::makeFolders(const CString& folderPath) {
    std::vector<CString> parts;
    // Only the part below root is split: with root "/r/", "/r/S/users/x" makes "/r/S",
    // "/r/S/users" and "/r/S/users/x" in turn, skipping cached ones.
    tokenize(folderPath.Mid(root.GetLength()), u'/', parts);
    CString current = root;
    for (CString part : parts) {
        part.Trim();
        if (part.IsEmpty()) continue;
        const CString folder = current + part;
        if (knownFolders.count(folder) == 0) {
            // A failed MKD may mean the folder already exists, so a CWD check decides before the
            // write-protect error is thrown.
            if (send(u"MKD " + folder))
                knownFolders.insert(folder);
            else if (!folderExists(folder, true))
                throw CriticalMediaError(translate(u"MsgErrorWriteProtect"));
        }
        current = folder + u"/";
    }
}

// NLST of the path: true when any line comes back. A failed listing throws rather than answering
// false.
bool FTPDevice::fileExists(const CString& path) {
    CurlFileFind find(connection.get());
    return find.FindFile(path, false);
}

// Folders are returned as their full path with a trailing "/" and files by bare name and size.
// Names that fail isListedName are skipped. With recursive set, every subfolder is listed too,
// even when only files are collected.
void FTPDevice::listTree(std::vector<StoredFileEntry>& out, const CString& folder, bool recursive, bool foldersOnly) {
    CurlFileFind find(connection.get());
    if (!find.FindFile(folder, true)) return;
    do {
        const CString line = find.GetCurrentLine();
        const CString name = nameFromLine(line);
        if (!isListedName(name)) continue;
        const bool isFolder = isDirectoryLine(line, unixListings());
        const CString child = folder + name + u"/";
        if (foldersOnly && isFolder) {
            StoredFileEntry entry;
            entry.name = child;
            out.push_back(entry);
        } else if (!foldersOnly && !isFolder) {
            StoredFileEntry entry;
            entry.name = name;
            entry.size = static_cast<ULONGLONG>(sizeFromLine(line, unixListings()));
            out.push_back(entry);
        }
        if (isFolder && recursive) listTree(out, child, recursive, foldersOnly);
    } while (find.FindNextFile());
}

// Only fills knownFolders. Level 0 is a user folder whose "users" and "files" are entered. Level 1
// is the user folders under users/, or the fan folders under files/, which are not entered. Level
// 2 enters a user's files folder. Level 3 holds that folder's fan folders.
void FTPDevice::scanFolders(const CString& folder, int level, bool noDescent, ProgressInfo* progress) {
    std::vector<StoredFileEntry> entries;
    listTree(entries, folder, false, true);
    // The users' folders are the one loop long enough to show.
    const bool counting = level == 1 && !noDescent && progress;
    if (counting) {
        progress->setTotal(entries.size());
        progress->setProgress(0, translate(u"MsgDetectStorageUsers"), CString());
    }
    ULONGLONG done = 0;
    for (const StoredFileEntry& entry : entries) {
        // A listed folder name ends in "/", which parentPath strips.
        const CString path = parentPath(entry.name);
        knownFolders.insert(path);
        if (!noDescent) {
            // Only the last five characters are compared, so any folder name ending in "users" or
            // "files" matches.
            const CString tail = path.Right(5);
            if (level == 0 && (tail == u"users" || tail == u"files"))
                scanFolders(path + u"/", 1, tail == u"files", progress);
            else if (level == 1)
                scanFolders(path + u"/", 2, false, progress);
            else if (level == 2 && tail == u"files")
                scanFolders(path + u"/", 3, true, progress);
        }
        if (counting) progress->setProgressValue(++done);
    }
}

bool FTPDevice::close(ProgressInfo* progress, bool, bool) {
    root.Empty();
    storageRootName.Empty();
    knownFolders.clear();
    // The 20 steps are shown only when the device was open; the two unnamed flags are ignored.
    if (opened && progress) {
        progress->setTotal(20);
        for (ULONGLONG step = 1; step <= 20; ++step) progress->setProgressValue(step);
    }
    opened = false;
    return true;
}

bool FTPDevice::hasUserStorage(const CString& user) {
    reopen();
    switch (storageFormat) {
        case PerUser:
            // A PerUser storage needs all four folders, and each one is checked with the server.
            for (DevicePathKind kind : {UserFolder, FilesFolder, IconsFolder, IndexFolder})
                if (!folderExists(folderOf({kind, user}), true)) return false;
            return true;
        case OldXmlIndex:
            return fileExists(root + storageRootName + u"/index.xml");
        default:
            return false;
    }
}

bool FTPDevice::createUserStorage(const CString& user) {
    reopen();
    try {
        for (DevicePathKind kind : {UserFolder, FilesFolder, IconsFolder, IndexFolder})
            makeFolders(buildPath(storageRootName, {kind, user}, {}, false));
    } catch (const CEasyException& e) {
        // ERROR_WRITE_PROTECT gets the write-protect message; any other failure passes on its own
        // text.
        if (GetLastError() == ERROR_WRITE_PROTECT) throw CriticalMediaError(translate(u"MsgErrorWriteProtect"));
        throw CriticalMediaError(e.GetText(true));
    }
    return true;
}

bool FTPDevice::listFiles(std::vector<StoredFileEntry>& out, const StorageLocation& location) {
    reopen();
    // Answered from the cache alone: a user folder that was not seen by the scan, or made since
    // the open, gives false.
    if (!folderExists(folderOf({UserFolder, location.user}), false)) return false;
    if (location.kind != UsersFolder) {
        listTree(out, buildPath(storageRootName, location, {}, false), true, false);
        return true;
    }
    // The shared user is listed when the index folder of the empty user exists.
    if (folderExists(folderOf({IndexFolder, {}}), true)) {
        StoredFileEntry shared;
        shared.name = kSharedUser;
        out.push_back(shared);
    }
    if (!folderExists(folderOf({UsersFolder, {}}), true)) return true;
    std::vector<StoredFileEntry> folders;
    listTree(folders, buildPath(storageRootName, {UsersFolder, {}}, {}, false), false, true);
    for (const StoredFileEntry& folder : folders) {
        const CString path = parentPath(folder.name);
        CString user;
        // The user is read from the last segment of the folder path.
        if (!userOfFolder(path.Mid(path.ReverseFind(u'/') + 1), user)) continue;
        StoredFileEntry entry;
        entry.name = user;
        out.push_back(entry);
    }
    return true;
}

int FTPDevice::storeFile(BackupInputSource* source, const CString& name, ProcessingFilter* filter,
                         ProgressInfo* progress, const StorageLocation& location, ULONGLONG* bytesWritten) {
    if (bytesWritten) *bytesWritten = 0;
    reopen();
    const CString path = buildPath(storageRootName, location, name, false);
    makeFolders(parentPath(path));
    // Whatever of a store that did not complete reached the server is
    // deleted, once its transfer has ended.
    const auto discard = [&](std::unique_ptr<FTP::FTPUploader>& uploader) {
        uploader.reset();
        connection->sendCommand(u"DELE " + path, false);
    };
    std::unique_ptr<FTP::FTPUploader> uploader;
    int result = 0;
    try {
        uploader = std::make_unique<FTP::FTPUploader>(connection.get(), path);
        // Only a result of 1 counts as a completed store. Any other result, or an exception,
        // deletes what reached the server.
        result = copyFile(source, uploader.get(), filter, progress, bytesWritten, true, 0);
        if (result == 1) uploader->close();
    } catch (...) {
        discard(uploader);
        throw;
    }
    if (result != 1) {
        discard(uploader);
        if (bytesWritten) *bytesWritten = 0;
    }
    return result;
}

bool FTPDevice::restoreFile(const CString& name, BackupOutputTarget* target, ProcessingFilter* filter,
                            ProgressInfo* progress, const StorageLocation& location, ULONGLONG* bytesRead) {
    reopen();
    FTP::FTPDownloader downloader(connection.get(), buildPath(storageRootName, location, name, false), unixListings());
    const int result = copyFile(&downloader, target, filter, progress, bytesRead, false, 0);
    // The downloader is closed only after a copy that reports success.
    if (result != 0) downloader.close();
    return result != 0;
}

bool FTPDevice::deleteFile(const CString& name, const StorageLocation& location) {
    reopen();
    CString path;
    try {
        path = buildPath(storageRootName, location, name, false);
    } catch (const CriticalMediaError&) {
        // A name buildPath rejects is answered as not deleted instead of raising the error.
        return false;  // not a name of this storage
    }
    return send(u"DELE " + path);
}

// Every DELE and RMD result is ignored, so a drop always answers true. Each case clears the
// folder's content and the final RMD removes the folder itself.
bool FTPDevice::dropStorage(ProgressInfo* progress, const StorageLocation& location) {
    reopen();
    const CString folder = folderOf(location);
    switch (location.kind) {
        case FilesFolder: {
            std::vector<StoredFileEntry> fanOut;
            // Fan folder names end in "/", so the file names are appended to them directly.
            listTree(fanOut, folder + u"/", false, true);
            for (const StoredFileEntry& fan : fanOut) {
                std::vector<StoredFileEntry> files;
                listTree(files, fan.name, false, false);
                for (const StoredFileEntry& file : files) send(u"DELE " + fan.name + file.name);
                send(u"RMD " + parentPath(fan.name));
            }
            break;
        }
        case UsersFolder: {
            std::vector<StoredFileEntry> users;
            listFiles(users, location);
            for (const StoredFileEntry& user : users)
                if (user.name != kSharedUser) dropStorage(progress, {UserFolder, user.name});
            break;
        }
        case UserFolder:
            // A user folder loses its icons, index and files folders before it is removed itself.
            for (DevicePathKind kind : {IconsFolder, IndexFolder, FilesFolder})
                dropStorage(progress, {kind, location.user});
            break;
        default: {
            std::vector<StoredFileEntry> files;
            listFiles(files, location);
            for (const StoredFileEntry& file : files) send(u"DELE " + folder + u"/" + file.name);
            break;
        }
    }
    send(u"RMD " + folder);
    return true;
}
