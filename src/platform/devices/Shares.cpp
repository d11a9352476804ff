/*
 * Builds the table of mounted SMB shares from two places. One is the kernel's cifs and smb3 mounts
 * of a share's root in the mount table. The other is the GVFS folder under the user's runtime
 * folder, whose entry names carry server and share. BRIMVEL_SHARES replaces both with a fixture of
 * "remote<TAB>mount point" lines. mountPointOf rebuilds the table on each call and returns the
 * first share whose server and share match without regard to case.
 */
#include "platform/devices/Shares.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "platform/devices/MountInfo.h"

namespace platform::shares {
namespace {

// "//server/share" or "\\server\share"; a mount of a folder below the share
// does not stand for the share.
bool splitRemote(const std::string& source, Share& share) {
    // Five characters is the shortest share, as in "//a/b".
    if (source.size() < 5 || (source.compare(0, 2, "//") != 0 && source.compare(0, 2, "\\\\") != 0)) return false;
    const size_t serverEnd = source.find_first_of("/\\", 2);
    if (serverEnd == std::string::npos || serverEnd == 2) return false;
    const size_t shareEnd = source.find_first_of("/\\", serverEnd + 1);
    const std::string name = source.substr(serverEnd + 1, shareEnd == std::string::npos ? std::string::npos
                                                                                         : shareEnd - serverEnd - 1);
    // A single trailing separator is allowed: "//srv/docs/" is the share docs, but
    // "//srv/docs/sub" is refused.
    const bool nothingBeyond = shareEnd == std::string::npos || shareEnd + 1 == source.size();
    if (name.empty() || !nothingBeyond) return false;
    share.server = CString::fromUtf8(source.substr(2, serverEnd - 2));
    share.share = CString::fromUtf8(name);
    return true;
}

// "smb-share:server=srv,share=docs,user=me" -> srv and docs.
bool splitGvfs(const std::string& entry, Share& share) {
    const std::string prefix = "smb-share:";
    if (entry.rfind(prefix, 0) != 0) return false;
    std::string server, name;
    size_t start = prefix.size();
    // Walks the comma-separated fields after the prefix; "smb-share:server=srv,share=docs,user=me"
    // gives srv and docs, other keys are ignored and a repeated key keeps its last value.
    while (start <= entry.size()) {
        const size_t end = std::min(entry.find(',', start), entry.size());
        const std::string field = entry.substr(start, end - start);
        if (field.rfind("server=", 0) == 0) server = field.substr(7);
        if (field.rfind("share=", 0) == 0) name = field.substr(6);
        start = end + 1;
    }
    if (server.empty() || name.empty()) return false;
    share.server = CString::fromUtf8(server);
    share.share = CString::fromUtf8(name);
    return true;
}

std::string gvfsFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // XDG_RUNTIME_DIR is used only when it is an absolute path; otherwise the folder is built from
    // the user ID under /run/user.
    return runtime && *runtime == '/' ? std::string(runtime) + "/gvfs" : "/run/user/" + std::to_string(getuid()) + "/gvfs";
}

std::vector<Share> fixtureShares(const std::string& file) {
    std::vector<Share> shares;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        const size_t tab = line.find('\t');
        Share share;
        // Lines without a tab, or whose text before it is not a share root, are skipped;
        // everything after the first tab is the mount point.
        if (tab == std::string::npos || !splitRemote(line.substr(0, tab), share)) continue;
        share.mountPoint = CString::fromUtf8(line.substr(tab + 1));
        shares.push_back(share);
    }
    return shares;
}

}  // namespace

std::vector<Share> sharesFrom(const std::string& mountInfo, const std::string& gvfs) {
    std::vector<Share> shares;
    for (const MountEntry& e : readMountInfo(mountInfo)) {
        Share share;
        // A root other than "/" means a folder inside the share was mounted, which does not stand
        // for the share.
        if ((e.fsType == "cifs" || e.fsType == "smb3") && e.root == "/" && splitRemote(e.source, share)) {
            share.mountPoint = CString::fromUtf8(e.mountPoint);
            shares.push_back(share);
        }
    }
    // A missing GVFS folder adds nothing; entries such as "." and ".." fail the prefix test.
    if (DIR* dir = opendir(gvfs.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            Share share;
            if (!splitGvfs(entry->d_name, share)) continue;
            share.mountPoint = CString::fromUtf8(gvfs + "/" + entry->d_name);
            shares.push_back(share);
        }
        closedir(dir);
    }
    return shares;
}

std::vector<Share> shareTable() {
    if (const char* fixture = std::getenv("BRIMVEL_SHARES"); fixture && *fixture) return fixtureShares(fixture);
    return sharesFrom("/proc/self/mountinfo", gvfsFolder());
}

std::optional<CString> mountPointOf(const CString& server, const CString& share) {
    for (const Share& s : shareTable())
        if (s.server.CompareNoCase(server) == 0 && s.share.CompareNoCase(share) == 0) return s.mountPoint;
    return std::nullopt;
}

}  // namespace platform::shares
