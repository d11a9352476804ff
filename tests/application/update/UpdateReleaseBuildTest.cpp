// The update connection as any build not made for tests compiles it, and as
// a build made for tests compiles it for a copy outside the build folder (an
// installed one): the variables with which the tests point the update check
// at their own server change nothing.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "application/HttpsTestServer.h"
#include "application/update/UpdateConnection.h"
#include "support/TestEnvironment.h"

namespace {

size_t discard(char*, size_t size, size_t count, void*) {
    return size * count;
}

TEST(UpdateReleaseBuild, TheTestServerAndItsCaAreIgnored) {
    apptest::HttpsTestServer server;
    apptest::HttpsTestServer::Response answer;
    answer.body = "2 1 61 https://127.0.0.1/brimvel.deb";
    server.serve("/version", answer);
    const testsupport::ScopedEnv address(Internet::kUpdateServerVariable, "127.0.0.1:" + std::to_string(server.port()));
    const testsupport::ScopedEnv trusted(Internet::kUpdateCaFileVariable, server.caFile().string());

    EXPECT_FALSE(Internet::testOverridesHonoured());
    EXPECT_EQ(BRIMVEL_UPDATE_HOST, Internet::updateServer());

    // Only the system's CAs are trusted, and none of them signed the
    // server's own certificate: no request gets through.
    const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), curl_easy_cleanup);
    ASSERT_TRUE(handle);
    ASSERT_TRUE(Internet::applyUpdateConnectionOptions(handle.get()));
    const std::string url = server.url("/version");
    curl_easy_setopt(handle.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle.get(), CURLOPT_WRITEFUNCTION, discard);
    EXPECT_NE(CURLE_OK, curl_easy_perform(handle.get()));
    EXPECT_TRUE(server.requests().empty());
}

}  // namespace
