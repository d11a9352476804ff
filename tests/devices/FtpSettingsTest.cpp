// The FTP target of the current profile: the URL split, the login, and the
// firewall login split into login, host and port.
#include <gtest/gtest.h>

#include "devices/ftp/EasyCurlParams.h"
#include "devices/ftp/FtpSettings.h"
#include "settings/SettingsFixture.h"
#include "shared/EasyException.h"

namespace {

using settings::kCurrentUserProfile;
namespace keys = settings::keys;

// The login and the password hold ":" and "@", which a URL login would treat as separators, and
// every case checks that they come through unchanged.
class FtpSettingsTest : public SettingsFixture {
protected:
    void SetUp() override {
        SettingsFixture::SetUp();
        addUser(u"anna");
        settings::set<CString>(keys::FtpUserName, u"an:na", kCurrentUserProfile);
        settings::set<CString>(keys::FtpPassword, u"p:w@x", kCurrentUserProfile);
    }
    static void setUrl(const CString& url) { settings::set<CString>(keys::FtpBackupPath, url, kCurrentUserProfile); }
    static void setProxy(const CString& login) {
        settings::set<bool>(keys::UseFtpProxy, true, kCurrentUserProfile);
        settings::set<CString>(keys::FirewallLogin, login, kCurrentUserProfile);
        settings::set<CString>(keys::FirewallPassword, u"fw", kCurrentUserProfile);
    }
    // Returns the untranslated message key of the exception FtpSettings throws, after checking
    // that the exception is meant to be translated.
    static CString failureKey() {
        try {
            FtpSettings();
        } catch (const CEasyException& e) {
            EXPECT_TRUE(e.translates());
            return e.message();
        }
        return u"(no exception)";
    }
};

// The location names the target in errors: with the port where it is not
// FTP's own, and never with a login the URL held.
TEST_F(FtpSettingsTest, SplitsTheUrl) {
    struct Case {
        const char16_t* url;
        const char16_t* server;
        const char16_t* path;
        int port;
        const char16_t* location;
    };
    const Case cases[] = {
        {u"ftp://host/data", u"ftp://host", u"/data/", 21, u"ftp://host/data/"},
        {u"ftp://host", u"ftp://host", u"/", 21, u"ftp://host/"},
        {u"ftp://host:21/", u"ftp://host", u"/", 21, u"ftp://host/"},
        {u"ftp://host:2121/a/b/", u"ftp://host", u"/a/b/", 2121, u"ftp://host:2121/a/b/"},
        {u"FTP://host/a b#c", u"ftp://host", u"/a b#c/", 21, u"ftp://host/a b#c/"},
        {u"ftp://who:pw@host:10021/x", u"ftp://host", u"/x/", 10021, u"ftp://host:10021/x/"},
        {u"http://host/data", u"ftp://host", u"/data/", 80, u"ftp://host:80/data/"},
        {u" ftp://[::1]:2100/d ", u"ftp://[::1]", u"/d/", 2100, u"ftp://[::1]:2100/d/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.url).toUtf8());
        setUrl(c.url);
        const FTPConnectionSettings s = FtpSettings();
        EXPECT_EQ(s.server, c.server);
        EXPECT_EQ(s.path, c.path);
        EXPECT_EQ(s.port, c.port);
        EXPECT_EQ(ftpLocation(s), c.location);
        EXPECT_EQ(s.user, u"an:na");
        EXPECT_EQ(s.password, u"p:w@x");
        EXPECT_FALSE(s.useProxy);
    }
}

// Each of these fails with the same empty-path key: no scheme, no host, a port that is not a
// number or lies outside 1 to 65535, an unknown scheme, or an unclosed IPv6 bracket.
TEST_F(FtpSettingsTest, RefusesEmptyOrUnreadableUrls) {
    for (const char16_t* url : {u"", u"host/data", u"://host", u"ftp://", u"ftp:///data", u"ftp://host:x/",
                                u"ftp://host:0/", u"ftp://host:65536/", u"gopher2://host/", u"ftp://[::1/"}) {
        SCOPED_TRACE(CString(url).toUtf8());
        setUrl(url);
        EXPECT_EQ(failureKey(), u"ErrBackupPathEmpty");
    }
}

TEST_F(FtpSettingsTest, SplitsTheFirewallLogin) {
    struct Case {
        const char16_t* login;
        const char16_t* proxyLogin;
        const char16_t* host;
        int port;
    };
    // The login ends at the first "@" and the host runs to the next ":" or "@". A missing port
    // gives 0, and anything after a second "@" is ignored.
    const Case cases[] = {
        {u"anna@proxy:1080", u"anna", u"proxy", 1080},
        {u"anna@proxy", u"anna", u"proxy", 0},
        {u"anna@proxy:1080@more", u"anna", u"proxy", 1080},
    };
    setUrl(u"ftp://host/data");
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.login).toUtf8());
        setProxy(c.login);
        const FTPConnectionSettings s = FtpSettings();
        EXPECT_TRUE(s.useProxy);
        EXPECT_EQ(s.proxyLogin, c.proxyLogin);
        EXPECT_EQ(s.proxyHost, c.host);
        EXPECT_EQ(s.proxyPort, c.port);
        EXPECT_EQ(s.proxyPassword, u"fw");
    }
    // Nothing after "@", or only a port, names no host to connect to.
    for (const char16_t* login : {u"annaproxy", u"", u"@proxy", u"anna@", u"anna@:1080"}) {
        // Each of these lacks a login, an "@" or a host, and fails with the proxy-settings key.
        SCOPED_TRACE(CString(login).toUtf8());
        setProxy(login);
        EXPECT_EQ(failureKey(), u"MsgWrongProxySettings");
    }
}

// The curl parameters carry the server without its path and the port separately. The proxy login
// keeps its ":" because only "@" split it off.
TEST_F(FtpSettingsTest, ParamsKeepLoginsApartAndProxyOnlyWhenUsed) {
    setUrl(u"ftp://host:2121/data");
    setProxy(u"fw:user@proxy:1080");
    FTPConnectionSettings s = FtpSettings();
    EasyCurlParams withProxy(s);
    EXPECT_EQ(withProxy.url, "ftp://host");
    EXPECT_EQ(withProxy.port, 2121);
    EXPECT_EQ(withProxy.user, "an:na");
    EXPECT_EQ(withProxy.password, "p:w@x");
    EXPECT_EQ(withProxy.proxy, "proxy");
    EXPECT_EQ(withProxy.proxyUser, "fw:user");
    EXPECT_EQ(withProxy.proxyPassword, "fw");
    EXPECT_EQ(withProxy.proxyPort, 1080);
    // With the proxy off, its fields are emptied even though the settings still hold them.
    s.useProxy = false;
    EasyCurlParams direct(s);
    EXPECT_EQ(direct.proxy, "");
    EXPECT_EQ(direct.proxyUser, "");
    EXPECT_EQ(direct.proxyPort, 0);
}

}  // namespace
