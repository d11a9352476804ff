/*
 * Keeps the installed MailEnvironment pointer in an atomic, so one thread can set it while another
 * reads it.
 */
#include "platform/mail/MailEnvironment.h"

#include <atomic>

namespace platform {

namespace {
std::atomic<MailEnvironment*> installed{nullptr};
}  // namespace

void setMailEnvironment(MailEnvironment* environment) {
    installed = environment;
}

MailEnvironment* mailEnvironment() {
    return installed.load();
}

}  // namespace platform
