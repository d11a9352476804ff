#pragma once
// UNC shares ("\\server\share") and the folders where they are mounted: cifs
// and smb3 mounts of the mount table plus gvfs smb mounts of the session.
// BRIMVEL_SHARES=<file> replaces both: one line per share, "\\server\share",
// a tab, the mount point. Nothing here ever mounts a share.
#include <optional>
#include <string>
#include <vector>

#include "platform/text/CString.h"

namespace platform::shares {

struct Share {
    CString server;
    CString share;
    CString mountPoint;
};

std::vector<Share> sharesFrom(const std::string& mountInfo, const std::string& gvfsFolder);
std::vector<Share> shareTable();

// Server and share names compare with A-Z folded, as Windows names do.
std::optional<CString> mountPointOf(const CString& server, const CString& share);

}  // namespace platform::shares
