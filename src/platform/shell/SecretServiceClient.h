#pragma once
// The desktop's Secret Service (org.freedesktop.secrets on the session bus:
// GNOME Keyring, KWallet), through libsecret. Every call is bounded: a
// service that does not answer in time (a prompt waiting for the user, a hung
// bus) counts as a failure and is not asked again by this object, so callers
// fall back to keeping the secret themselves. Calls from several threads are
// served one after another.
#include <chrono>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

class SecretServiceClient {
public:
    // Items are found by `attributes` under the schema `schemaName`; the
    // attribute names are fixed here and every call passes all of them.
    SecretServiceClient(std::string schemaName, std::initializer_list<const char*> attributeNames,
                        std::chrono::milliseconds bound = std::chrono::milliseconds(3000));
    ~SecretServiceClient();
    SecretServiceClient(const SecretServiceClient&) = delete;
    SecretServiceClient& operator=(const SecretServiceClient&) = delete;

    using Attributes = std::map<std::string, std::string>;
    enum class Lookup { Found, Missing, Failed };

    // Whether a service answers on the session bus; asks the bus the first
    // time only. False for good after any call failed.
    bool available();
    // Stores the secret (UTF-8 text) under the attributes in the default
    // collection, replacing an item with the same attributes.
    bool store(const Attributes& attributes, const std::string& label, const std::string& secret);
    Lookup lookup(const Attributes& attributes, std::string& secret);
    // Deletes the items with these attributes; true also when there were none.
    bool clear(const Attributes& attributes);

private:
    struct Connection;

    bool connect();
    void fail();

    std::mutex mutex_;
    std::string schemaName_;
    std::vector<std::string> attributeNames_;
    std::chrono::milliseconds bound_;
    enum class State { Unknown, Open, Failed } state_ = State::Unknown;
    std::unique_ptr<Connection> connection_;
};

}  // namespace platform
