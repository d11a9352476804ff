/*
 * Fills the network tree from the share table. A parentless node that is not a network node gets
 * one node per server, a server node gets one node per share of that server, and a share or folder
 * node gets the entries of the folder its UNC text maps to. Each child is a NetworkNodeImpl
 * carrying its own UNC text, so fillChildren finds the node's level by splitting that text, not by
 * walking ancestors. Icons come from the shell file-info call and pass to the nodes, which destroy
 * them.
 */
#include "NetworkFileDataProvider.h"

#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "NetworkNode.h"
#include "platform/devices/Shares.h"
#include "platform/files/FindFile.h"
#include "platform/shell/IconProvider.h"
#include "shared/EasyException.h"
#include "shared/Paths.h"
#include "xml/LangDictionary.h"

namespace FileTree {
namespace {

// Returns null when the shell call fails; otherwise it returns the small icon from info.hIcon for
// the caller to hand to a node.
HICON smallIcon(const CString& path, DWORD attributes, UINT flags) {
    SHFILEINFOW info;
    if (!SHGetFileInfoW(path, attributes, &info, sizeof(info), flags | SHGFI_ICON | SHGFI_SMALLICON)) return nullptr;
    return info.hIcon;
}

// Server names compare without case, so "SRV" and "srv" in two share-table rows count as one
// server.
bool sameServer(const CString& a, const CString& b) {
    return a.CompareNoCase(b) == 0;
}

// "\\server" and "\\server\share..." give the server and (maybe empty) share.
void splitUnc(const CString& unc, CString& server, CString& share) {
    // Mid(2) drops the leading backslashes. For "\\srv\data\dir", rest is "srv\data\dir",
    // serverEnd is 3, server is "srv", shareEnd is 8 and share is Mid(4, 4) = "data". For "\\srv"
    // the share is left empty.
    const CString rest = Util::NormalizePath(unc, false).Mid(2);
    const int serverEnd = rest.Find(u'\\');
    server = serverEnd < 0 ? rest : rest.Left(serverEnd);
    share.Empty();
    if (serverEnd < 0) return;
    const int shareEnd = rest.Find(u'\\', serverEnd + 1);
    share = shareEnd < 0 ? rest.Mid(serverEnd + 1) : rest.Mid(serverEnd + 1, shareEnd - serverEnd - 1);
}

// Each server is kept once, in the first spelling seen, and the list is sorted without case so it
// does not follow share-table order.
void fillServers(INode& node) {
    std::vector<CString> servers;
    for (const platform::shares::Share& share : platform::shares::shareTable())
        if (std::none_of(servers.begin(), servers.end(), [&](const CString& s) { return sameServer(s, share.server); }))
            servers.push_back(share.server);
    std::sort(servers.begin(), servers.end(),
              [](const CString& a, const CString& b) { return a.CompareNoCase(b) < 0; });
    // The server name is no file path, so its folder icon is asked for by attributes alone.
    for (const CString& server : servers)
        node.insertChild(new NetworkNodeImpl(RootNode, server, u"\\\\" + server,
                                             smallIcon(server, FILE_ATTRIBUTE_DIRECTORY, SHGFI_USEFILEATTRIBUTES)),
                         -1);
}

// Each share-table row of this server becomes a folder node whose icon is read from the share's
// mount point.
void fillShares(INode& node, const CString& server) {
    for (const platform::shares::Share& share : platform::shares::shareTable())
        if (sameServer(share.server, server))
            node.insertChild(new NetworkNodeImpl(FolderNode, share.share, u"\\\\" + server + u"\\" + share.share,
                                                 smallIcon(share.mountPoint, 0, 0)),
                             -1);
}

// ToSystemPath maps the UNC text to the mounted folder that is listed; a failed listing throws
// ApiException.
void fillFolder(INode& node, const CString& unc) {
    const CString folder = Util::ToSystemPath(unc);
    std::vector<WIN32_FIND_DATAW> entries;
    if (!platform::listFolderEntries(folder, entries)) throw ApiException();
    for (const WIN32_FIND_DATAW& entry : entries) {
        const CString name(entry.cFileName);
        // Links are skipped so the tree never follows one; a name holding a backslash would split
        // into two components in the UNC text.
        if (S_ISLNK(entry.dwReserved1) || name.Find(u'\\') >= 0) continue;
        // dwReserved1 holds the entry's stat mode, which S_ISDIR tests.
        const int type = S_ISDIR(entry.dwReserved1) ? FolderNode : FileNode;
        node.insertChild(
            new NetworkNodeImpl(type, name, unc + u"\\" + name, smallIcon(JoinTreeNames(folder, name), 0, 0)), -1);
    }
}

}  // namespace

// A node that is not a network node is filled only when it has no parent, as the network root; any
// other such node gets no children.
void NetworkFileDataProvider::fillChildren(INode& node) {
    const auto* item = dynamic_cast<const NetworkNodeImpl*>(&node);
    if (!item) {
        if (!node.getParent()) fillServers(node);
        return;
    }
    // An empty share marks a server node; otherwise the node is a share or a folder below one.
    if (item->getType() == FileNode) return;
    CString server, share;
    splitUnc(item->uncText(), server, share);
    if (share.IsEmpty())
        fillShares(node, server);
    else
        fillFolder(node, Util::NormalizePath(item->uncText(), false));
}

HICON NetworkFileDataProvider::getRootIcon() const {
    return platform::placeIcon(platform::ShellPlace::Network, SHGFI_SMALLICON);
}

CString NetworkFileDataProvider::getRootName() const {
    return CLangDictionary::Translate(u"MsgNetworkNeighborhood");
}

}  // namespace FileTree
