/*
 * Maps Windows privilege names to Linux capabilities and reads or changes the calling thread's
 * capabilities through libcap. lookup finds the table entry by case-insensitive name, and
 * currentCaps fetches the capability state in a holder that calls cap_free on every path. The
 * query functions then test the permitted or effective flags, and adjustPrivilege edits the
 * effective set. Failures set the last error: ERROR_NO_SUCH_PRIVILEGE for an unknown name, a code
 * from errno when libcap fails.
 */
#include "platform/process/Capabilities.h"

#include <sys/capability.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "platform/errors/LastError.h"

namespace platform {
namespace {

struct Privilege {
    const char16_t* name;
    std::vector<cap_value_t> capabilities;
};

const std::vector<Privilege>& privileges() {
    // A function-local static, built once on first use.
    static const std::vector<Privilege> table = {
        {u"SeBackupPrivilege", {CAP_DAC_READ_SEARCH}},
        {u"SeRestorePrivilege", {CAP_DAC_OVERRIDE, CAP_FOWNER}},
        {u"SeShutdownPrivilege", {CAP_SYS_BOOT}},
        {u"SeTcbPrivilege", {CAP_SETUID, CAP_SETGID}},
    };
    return table;
}

const Privilege* lookup(const CString& name) {
    for (const auto& privilege : privileges())
        if (name.CompareNoCase(privilege.name) == 0) return &privilege;
    SetLastError(ERROR_NO_SUCH_PRIVILEGE);
    return nullptr;
}

using Caps = std::unique_ptr<std::remove_pointer_t<cap_t>, int (*)(void*)>;

Caps currentCaps() {
    Caps caps(cap_get_proc(), cap_free);
    if (!caps) setLastErrorFromErrno(errno);
    return caps;
}

bool hasAll(cap_t caps, const Privilege& privilege, cap_flag_t set) {
    for (const cap_value_t cap : privilege.capabilities) {
        cap_flag_value_t value = CAP_CLEAR;
        // A capability whose flag cannot be read counts as missing.
        if (cap_get_flag(caps, cap, set, &value) != 0 || value != CAP_SET) return false;
    }
    return true;
}

bool check(const CString& name, cap_flag_t set) {
    const Privilege* privilege = lookup(name);
    if (!privilege) return false;
    const Caps caps = currentCaps();
    return caps && hasAll(caps.get(), *privilege, set);
}

}  // namespace

bool privilegeHeld(const CString& name) {
    return check(name, CAP_PERMITTED);
}

bool privilegeEnabled(const CString& name) {
    return check(name, CAP_EFFECTIVE);
}

bool adjustPrivilege(const CString& name, bool on) {
    const Privilege* privilege = lookup(name);
    if (!privilege) return false;
    const Caps caps = currentCaps();
    if (!caps) return false;
    std::vector<cap_value_t> change;
    for (const cap_value_t cap : privilege->capabilities) {
        cap_flag_value_t permitted = CAP_CLEAR;
        // Raising takes only the capabilities in the permitted set; dropping takes every
        // capability whose flag can be read. Raising SeRestorePrivilege with only CAP_FOWNER
        // permitted changes 1 of 2 and reports ERROR_NOT_ALL_ASSIGNED.
        if (cap_get_flag(caps.get(), cap, CAP_PERMITTED, &permitted) == 0 && (permitted == CAP_SET || !on))
            change.push_back(cap);
    }
    // With nothing to change, cap_set_proc is not called and the answer is still true, so raising
    // a privilege none of whose capabilities are permitted gives true with ERROR_NOT_ALL_ASSIGNED.
    if (!change.empty()) {
        if (cap_set_flag(caps.get(), CAP_EFFECTIVE, static_cast<int>(change.size()), change.data(),
                         on ? CAP_SET : CAP_CLEAR) != 0 ||
            cap_set_proc(caps.get()) != 0) {
            setLastErrorFromErrno(errno);
            return false;
        }
    }
    SetLastError(change.size() == privilege->capabilities.size() ? ERROR_SUCCESS : ERROR_NOT_ALL_ASSIGNED);
    return true;
}

}  // namespace platform
