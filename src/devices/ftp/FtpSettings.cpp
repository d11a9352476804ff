#include "FtpSettings.h"

#include <vector>

#include "settings/Settings.h"
#include "settings/SettingsKeys.h"
#include "shared/EasyException.h"
#include "shared/StringUtils.h"

namespace {

int defaultPort(CString scheme) {
    scheme.MakeLower();
    if (scheme == u"ftp") return 21;
    if (scheme == u"http") return 80;
    if (scheme == u"https") return 443;
    return -1;
}

bool readPort(const CString& text, int& port) {
    if (text.IsEmpty() || text.GetLength() > 5 || text.SpanIncluding(u"0123456789") != text) return false;
    port = toInt(text);
    return port > 0 && port <= 65535;
}

}  // namespace

bool splitFtpUrl(const CString& url, FtpUrlParts& parts) {
    CString text = url;
    text.Trim();
    const int schemeEnd = text.Find(u"://");
    if (schemeEnd <= 0) return false;
    int port = defaultPort(text.Left(schemeEnd));
    if (port < 0) return false;
    const CString rest = text.Mid(schemeEnd + 3);
    const int pathStart = rest.Find(u'/');
    CString authority = pathStart < 0 ? rest : rest.Left(pathStart);
    // A login in the URL is not ours to use: the profile has its own.
    const int loginEnd = authority.ReverseFind(u'@');
    if (loginEnd >= 0) authority = authority.Mid(loginEnd + 1);
    int hostEnd = authority.GetLength();
    if (authority.Find(u'[') == 0) {
        hostEnd = authority.Find(u']') + 1;
        if (hostEnd == 0) return false;
    } else if (authority.Find(u':') >= 0) {
        hostEnd = authority.Find(u':');
    }
    const CString host = authority.Left(hostEnd);
    if (host.IsEmpty() || host.FindOneOf(u" \t\r\n") >= 0) return false;
    if (hostEnd < authority.GetLength()) {
        if (authority[hostEnd] != u':' || !readPort(authority.Mid(hostEnd + 1), port)) return false;
    }
    parts.host = host;
    parts.path = pathStart < 0 ? CString(u"/") : rest.Mid(pathStart);
    parts.port = port;
    return true;
}

FTPConnectionSettings FtpSettings() {
    namespace keys = settings::keys;
    const CString profile = settings::kCurrentUserProfile;
    const CString url = settings::get<CString>(keys::FtpBackupPath, profile);
    FTPConnectionSettings result;
    result.user = settings::get<CString>(keys::FtpUserName, profile);
    result.password = settings::get<CString>(keys::FtpPassword, profile);
    FtpUrlParts parts;
    if (url.IsEmpty() || !splitFtpUrl(url, parts)) throw CEasyException(u"ErrBackupPathEmpty", true);
    result.port = parts.port;
    result.server = u"ftp://" + parts.host;
    result.path = parts.path;
    result.useProxy = settings::get<bool>(keys::UseFtpProxy, profile);
    if (result.useProxy) {
        std::vector<CString> login;
        tokenize(settings::get<CString>(keys::FirewallLogin, profile), u'@', login);
        if (login.size() < 2) throw CEasyException(u"MsgWrongProxySettings", true);
        result.proxyLogin = login[0];
        std::vector<CString> address;
        tokenize(login[1], u':', address);
        if (!address.empty()) result.proxyHost = address[0];
        result.proxyPort = address.size() > 1 ? toInt(address[1]) : 0;
        result.proxyPassword = settings::get<CString>(keys::FirewallPassword, profile);
    }
    if (!endsWith(result.path, u"/")) result.path += u'/';
    return result;
}
