#include "EasyCurlParams.h"

EasyCurlParams::EasyCurlParams(const FTPConnectionSettings& settings)
    : url(settings.server.toUtf8()),
      user(settings.user.toUtf8()),
      password(settings.password.toUtf8()),
      port(settings.port),
      useProxy(settings.useProxy) {
    if (!useProxy) return;
    proxy = settings.proxyHost.toUtf8();
    proxyUser = settings.proxyLogin.toUtf8();
    proxyPassword = settings.proxyPassword.toUtf8();
    proxyPort = settings.proxyPort;
}
