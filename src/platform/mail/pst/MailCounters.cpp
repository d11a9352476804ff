/*
 * Hands out the one process-wide set of counters, made on first use.
 */
#include "platform/mail/pst/MailCounters.h"

namespace platform::pst {

MailCounters& mailCounters() {
    static MailCounters counters;
    return counters;
}

}  // namespace platform::pst
