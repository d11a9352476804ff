#pragma once
// The FTP target of the current profile.
#include "platform/text/CString.h"

struct FTPConnectionSettings {
    // "ftp://" and the host.
    CString server;
    // The folder on the server, from "/" to a closing "/".
    CString path;
    CString user;
    CString password;
    int port = 0;
    bool useProxy = false;
    CString proxyHost;
    CString proxyLogin;
    CString proxyPassword;
    // 0 when the firewall login names none.
    int proxyPort = 0;
};

// Reads "FTP Backup Path", the login and the firewall settings of the current
// profile. Throws CEasyException "ErrBackupPathEmpty" for an empty or
// unreadable URL and "MsgWrongProxySettings" for a firewall login without "@"
// or without a host after it.
FTPConnectionSettings FtpSettings();

// The server ("ftp://" and the host), port and folder (ending in "/") of an
// FTP URL. Throws CEasyException "ErrBackupPathEmpty" (translated) for an
// empty or unreadable URL.
void SetFtpTarget(const CString& url, FTPConnectionSettings& settings);
// The target as a URL: the server, its port unless it is FTP's own, and the
// folder.
CString ftpLocation(const FTPConnectionSettings& settings);
// The proxy user, host and port of a firewall login "user@host[:port]"; the
// port is 0 when the login names none. Throws CEasyException
// "MsgWrongProxySettings" (translated) without "@" or without a host after
// it: an empty proxy host cannot be connected to.
void SetProxyLogin(const CString& login, FTPConnectionSettings& settings);

// The parts of an FTP URL: scheme and host are required; the port is the
// URL's own or the scheme's default; the path starts with "/" (just "/"
// when the URL has none). False when the URL cannot be read.
struct FtpUrlParts {
    CString host;
    CString path;
    int port = 0;
};
bool splitFtpUrl(const CString& url, FtpUrlParts& parts);
