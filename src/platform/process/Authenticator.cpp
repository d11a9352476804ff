/*
 * Checks a user's password through PAM and keeps the process-wide authenticator behind a mutex.
 * verify converts the name to UTF-8, copies the password into a SecretUtf8 buffer and hands both
 * to PAM through a Conversation, which converse reads for each prompt. A successful authentication
 * is followed by PAM's account check, and the final PAM code is mapped to a Win32 error.
 * authenticator() makes the PAM implementation on its first call, and setAuthenticator replaces
 * it; after an empty pointer, the next authenticator() call makes a fresh PAM one.
 */
#include "platform/process/Authenticator.h"

#include <security/pam_appl.h>
#include <string.h>

#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/errors/LastError.h"
#include "platform/text/Utf.h"

namespace platform {
namespace {

// A password as UTF-8 in one buffer reserved up front, so that no copy is
// left behind by a reallocation; wiped when it goes.
class SecretUtf8 {
public:
    explicit SecretUtf8(std::u16string_view text) {
        // Each UTF-16 unit gives at most 3 UTF-8 bytes, and a surrogate pair gives 4 for two
        // units, so with the terminator the appends never outgrow this capacity and never
        // reallocate; "ab" reserves 7.
        text_.reserve(text.size() * 3 + 1);
        while (!text.empty()) {
            // A high surrogate followed by a low one is converted as one character; any other
            // unit, a lone surrogate included, is converted alone, so each temporary piece stays
            // small and is wiped right after it is appended.
            const bool pair =
                text.size() > 1 && text[0] >= 0xD800 && text[0] < 0xDC00 && text[1] >= 0xDC00 && text[1] < 0xE000;
            const size_t units = pair ? 2 : 1;
            std::string piece = utf16ToUtf8(text.substr(0, units));
            text_ += piece;
            explicit_bzero(piece.data(), piece.size());
            text.remove_prefix(units);
        }
    }
    // The whole capacity is wiped, not just the size, so no byte past the terminator keeps
    // password text.
    ~SecretUtf8() { explicit_bzero(text_.data(), text_.capacity()); }
    SecretUtf8(const SecretUtf8&) = delete;
    SecretUtf8& operator=(const SecretUtf8&) = delete;

    const char* c_str() const { return text_.c_str(); }

private:
    std::string text_;
};

struct Conversation {
    const char* user;
    const char* password;
};

// Answers PAM's prompts: the password where input is hidden, the user name
// where it is shown; messages are dropped. PAM frees (and its modules wipe)
// the answers.
int converse(int count, const pam_message** messages, pam_response** responses, void* data) {
    // Counts outside 1..PAM_MAX_NUM_MSG are refused before anything is allocated.
    if (count <= 0 || count > PAM_MAX_NUM_MSG) return PAM_CONV_ERR;
    const auto* conversation = static_cast<const Conversation*>(data);
    // calloc leaves every resp null, so messages that are not prompts get no answer.
    auto* answers = static_cast<pam_response*>(calloc(static_cast<size_t>(count), sizeof(pam_response)));
    if (!answers) return PAM_BUF_ERR;
    for (int i = 0; i < count; ++i) {
        const char* answer = nullptr;
        if (messages[i]->msg_style == PAM_PROMPT_ECHO_OFF) answer = conversation->password;
        if (messages[i]->msg_style == PAM_PROMPT_ECHO_ON) answer = conversation->user;
        if (!answer) continue;
        answers[i].resp = strdup(answer);
        // On a failed strdup the answers made so far are wiped and freed, and PAM receives nothing
        // to free along with PAM_BUF_ERR.
        if (!answers[i].resp) {
            for (int j = 0; j < i; ++j) {
                if (answers[j].resp) explicit_bzero(answers[j].resp, strlen(answers[j].resp));
                free(answers[j].resp);
            }
            free(answers);
            return PAM_BUF_ERR;
        }
    }
    *responses = answers;
    return PAM_SUCCESS;
}

// Any PAM code not listed here, such as a service or system error, counts as a failure of the
// check itself.
DWORD win32ErrorFromPam(int result) {
    switch (result) {
        case PAM_SUCCESS:
            return ERROR_SUCCESS;
        case PAM_AUTH_ERR:
        case PAM_CRED_INSUFFICIENT:
        case PAM_MAXTRIES:
            return ERROR_INVALID_PASSWORD;
        case PAM_USER_UNKNOWN:
        case PAM_ACCT_EXPIRED:
        case PAM_PERM_DENIED:
        case PAM_NEW_AUTHTOK_REQD:
            return ERROR_LOGON_FAILURE;
        default:
            return ERROR_FUNCTION_FAILED;
    }
}

class PamAuthenticator : public Authenticator {
public:
    DWORD verify(const CString& user, std::u16string_view password) override {
        const std::string name = user.toUtf8();
        const SecretUtf8 secret(password);
        Conversation conversation{name.c_str(), secret.c_str()};
        const pam_conv conv{converse, &conversation};
        pam_handle_t* handle = nullptr;
        int result = pam_start("brimvel", name.c_str(), &conv, &handle);
        // When pam_start fails there is no handle to end.
        if (result != PAM_SUCCESS) return ERROR_FUNCTION_FAILED;
        result = pam_authenticate(handle, PAM_SILENT | PAM_DISALLOW_NULL_AUTHTOK);
        // A right password for an expired or locked account still does not log on.
        if (result == PAM_SUCCESS) result = pam_acct_mgmt(handle, PAM_SILENT | PAM_DISALLOW_NULL_AUTHTOK);
        // pam_end runs before `secret` and `conversation` go out of scope, so PAM never reads them
        // after they are gone.
        pam_end(handle, result);
        return win32ErrorFromPam(result);
    }
};

std::mutex checkerMutex;
std::shared_ptr<Authenticator> installed;

}  // namespace

std::shared_ptr<Authenticator> authenticator() {
    std::lock_guard lock(checkerMutex);
    // Made on first use, under the same lock that setAuthenticator takes.
    if (!installed) installed = std::make_shared<PamAuthenticator>();
    return installed;
}

void setAuthenticator(std::shared_ptr<Authenticator> checker) {
    std::lock_guard lock(checkerMutex);
    installed = std::move(checker);
}

}  // namespace platform
