/*
 * Builds libcurl-ready settings, with the text converted to UTF-8 and the CA file taken from a
 * process-wide value set by setTrustedCaFile. The mutex lets that value be set while params are
 * built on other threads. Each params copies it once when constructed, so a later change affects
 * only params built after it.
 */
#include "EasyCurlParams.h"

#include <mutex>

namespace {

std::mutex trustedMutex;
std::string trusted;

std::string trustedCaFile() {
    std::lock_guard lock(trustedMutex);
    return trusted;
}

}  // namespace

void setTrustedCaFile(std::string file) {
    std::lock_guard lock(trustedMutex);
    trusted = std::move(file);
}

EasyCurlParams::EasyCurlParams(const FTPConnectionSettings& settings)
    : url(settings.server.toUtf8()),
      user(settings.user.toUtf8()),
      password(settings.password.toUtf8()),
      port(settings.port),
      useProxy(settings.useProxy),
      caFile(trustedCaFile()) {
    // Without a proxy, the proxy fields stay empty and the port stays 0.
    if (!useProxy) return;
    proxy = settings.proxyHost.toUtf8();
    proxyUser = settings.proxyLogin.toUtf8();
    proxyPassword = settings.proxyPassword.toUtf8();
    proxyPort = settings.proxyPort;
}
