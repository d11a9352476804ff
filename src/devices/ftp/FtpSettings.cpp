#include "FtpSettings.h"

#include <vector>

#include "settings/Settings.h"
#include "settings/SettingsKeys.h"
#include "shared/EasyException.h"
#include "shared/StringUtils.h"

namespace {

constexpr int kFtpPort = 21;

// The scheme's default port; -1 rejects the URL, so only ftp, http and https in any case are read,
// e.g. "HTTP" gives 80.
int defaultPort(CString scheme) {
    scheme.MakeLower();
    if (scheme == u"ftp") return kFtpPort;
    if (scheme == u"http") return 80;
    if (scheme == u"https") return 443;
    return -1;
}

bool readPort(const CString& text, int& port) {
    // At most five digits keeps toInt from overflowing; the range check then rejects 0 and values
    // such as 99999.
    if (text.IsEmpty() || text.GetLength() > 5 || text.SpanIncluding(u"0123456789") != text) return false;
    port = toInt(text);
    return port > 0 && port <= 65535;
}

}  // namespace

bool splitFtpUrl(const CString& url, FtpUrlParts& parts) {
    CString text = url;
    text.Trim();
    const int schemeEnd = text.Find(u"://");
    // 0 is "://" with no scheme before it and -1 is no separator at all; both fail.
    if (schemeEnd <= 0) return false;
    int port = defaultPort(text.Left(schemeEnd));
    if (port < 0) return false;
    const CString rest = text.Mid(schemeEnd + 3);
    const int pathStart = rest.Find(u'/');
    CString authority = pathStart < 0 ? rest : rest.Left(pathStart);
    // A login in the URL is not ours to use: the profile has its own.
    const int loginEnd = authority.ReverseFind(u'@');
    // Cut at the last "@", so a login that itself holds "@" is dropped whole, e.g. "a@b@host"
    // leaves "host".
    if (loginEnd >= 0) authority = authority.Mid(loginEnd + 1);
    int hostEnd = authority.GetLength();
    // A bracketed IPv6 host keeps its brackets, e.g. "[::1]:2121" gives host "[::1]" and port
    // 2121; hostEnd 0 means there is no "]".
    if (authority.Find(u'[') == 0) {
        hostEnd = authority.Find(u']') + 1;
        if (hostEnd == 0) return false;
    } else if (authority.Find(u':') >= 0) {
        hostEnd = authority.Find(u':');
    }
    const CString host = authority.Left(hostEnd);
    if (host.IsEmpty() || host.FindOneOf(u" \t\r\n") >= 0) return false;
    if (hostEnd < authority.GetLength()) {
        // What follows the host must be ":" and a valid port, so "[::1]x" and "host:" both fail.
        if (authority[hostEnd] != u':' || !readPort(authority.Mid(hostEnd + 1), port)) return false;
    }
    parts.host = host;
    parts.path = pathStart < 0 ? CString(u"/") : rest.Mid(pathStart);
    parts.port = port;
    return true;
}

void SetFtpTarget(const CString& url, FTPConnectionSettings& settings) {
    FtpUrlParts parts;
    if (url.IsEmpty() || !splitFtpUrl(url, parts)) throw CEasyException(u"ErrBackupPathEmpty", true);
    settings.port = parts.port;
    settings.server = u"ftp://" + parts.host;
    settings.path = parts.path;
    if (!endsWith(settings.path, u"/")) settings.path += u'/';
}

CString ftpLocation(const FTPConnectionSettings& settings) {
    if (settings.port == kFtpPort || settings.port == 0) return settings.server + settings.path;
    return FormatString(u"%s:%d%s", settings.server, settings.port, settings.path);
}

void SetProxyLogin(const CString& login, FTPConnectionSettings& settings) {
    std::vector<CString> pieces;
    tokenize(login, u'@', pieces);
    // A host is required after "@"; text starting with ":" there would be a port with no host.
    if (pieces.size() < 2 || pieces[1].IsEmpty() || pieces[1][0] == u':')
        throw CEasyException(u"MsgWrongProxySettings", true);
    settings.proxyLogin = pieces[0];
    std::vector<CString> address;
    tokenize(pieces[1], u':', address);
    settings.proxyHost = address[0];
    // 0 when the login names no port, e.g. "me@proxy" gives host "proxy" and port 0.
    settings.proxyPort = address.size() > 1 ? toInt(address[1]) : 0;
}

FTPConnectionSettings FtpSettings() {
    namespace keys = settings::keys;
    const CString profile = settings::kCurrentUserProfile;
    const CString url = settings::get<CString>(keys::FtpBackupPath, profile);
    FTPConnectionSettings result;
    result.user = settings::get<CString>(keys::FtpUserName, profile);
    result.password = settings::get<CString>(keys::FtpPassword, profile);
    // Read before the proxy settings, so an unreadable URL throws even when the firewall login is
    // valid.
    SetFtpTarget(url, result);
    result.useProxy = settings::get<bool>(keys::UseFtpProxy, profile);
    if (result.useProxy) {
        SetProxyLogin(settings::get<CString>(keys::FirewallLogin, profile), result);
        result.proxyPassword = settings::get<CString>(keys::FirewallPassword, profile);
    }
    return result;
}
