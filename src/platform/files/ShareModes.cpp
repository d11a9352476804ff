#include "platform/files/ShareModes.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdint>

#include "platform/errors/LastError.h"
#include "platform/files/ByteRangeLocks.h"
#include "platform/files/FileApi.h"

namespace platform {
namespace {

// The highest bytes a lock can name; no file grows there.
constexpr off_t kMarkerBase = INT64_MAX - 63;

enum Kind { Read, Write, Delete };
constexpr int kKinds = 3;
constexpr off_t accessMarker(int kind) { return kMarkerBase + kind; }
constexpr off_t denyMarker(int kind) { return kMarkerBase + kKinds + kind; }

enum class Outcome { Taken, Conflict, Unsupported };

struct flock markerLock(short type, off_t at) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = at;
    lock.l_len = 1;
    return lock;
}

// Whether another open file description holds the marker.
bool markerHeld(int fd, off_t at) {
    struct flock lock = markerLock(F_WRLCK, at);
    return fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

void dropMarkers(int fd) {
    struct flock lock = markerLock(F_UNLCK, kMarkerBase);
    lock.l_len = 2 * kKinds;
    fcntl(fd, F_OFD_SETLK, &lock);
}

void kindsOf(DWORD access, DWORD shareMode, bool (&has)[kKinds], bool (&denies)[kKinds]) {
    const bool all = access & GENERIC_ALL;
    has[Read] = all || (access & (GENERIC_READ | FILE_READ_DATA));
    has[Write] = all || (access & (GENERIC_WRITE | FILE_WRITE_DATA | FILE_APPEND_DATA));
    has[Delete] = all || (access & DELETE);
    denies[Read] = !(shareMode & FILE_SHARE_READ);
    denies[Write] = !(shareMode & FILE_SHARE_WRITE);
    denies[Delete] = !(shareMode & FILE_SHARE_DELETE);
}

// The marker bytes an open holds, one bit per byte from the base up.
unsigned markerBits(const bool (&has)[kKinds], const bool (&denies)[kKinds]) {
    unsigned bits = 0;
    for (int kind = 0; kind < kKinds; ++kind) {
        if (has[kind]) bits |= 1u << kind;
        if (denies[kind]) bits |= 1u << (kKinds + kind);
    }
    return bits;
}

// Takes the marker bytes, each run of neighbours in one call.
Outcome lockMarkers(int fd, unsigned bits) {
    Outcome outcome = Outcome::Taken;
    for (int first = 0; first < 2 * kKinds;) {
        if (!(bits & (1u << first))) {
            ++first;
            continue;
        }
        int end = first;
        while (end < 2 * kKinds && (bits & (1u << end))) ++end;
        struct flock lock = markerLock(F_RDLCK, kMarkerBase + first);
        lock.l_len = end - first;
        int result;
        do result = fcntl(fd, F_OFD_SETLK, &lock);
        while (result != 0 && errno == EINTR);
        if (result != 0) {
            if (errno != EAGAIN && errno != EACCES) return Outcome::Unsupported;
            outcome = Outcome::Conflict;
        }
        first = end;
    }
    return outcome;
}

// Whether no other open file description or process holds any lock on the
// file: nothing else has it open through the layer, and nothing outside
// holds a lock. Most files are opened by one handle at a time, so one probe
// usually settles an open.
bool nobodyElseLocks(int fd) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;  // to the end of the offset range, markers included
    return fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type == F_UNLCK;
}

bool conflictsWithOthers(int fd, const bool (&has)[kKinds], const bool (&denies)[kKinds], bool refuseForeignWriter) {
    for (int kind = 0; kind < kKinds; ++kind)
        if ((has[kind] && markerHeld(fd, denyMarker(kind))) || (denies[kind] && markerHeld(fd, accessMarker(kind))))
            return true;
    return refuseForeignWriter && foreignWriteLockHeld(fd);
}

}  // namespace

bool takeShareMarkers(int fd, DWORD access, DWORD shareMode, bool refuseForeignWriter) {
    bool has[kKinds], denies[kKinds];
    kindsOf(access, shareMode, has, denies);
    if (!has[Read] && !has[Write] && !has[Delete]) return true;  // attribute-only opens share with everything
    // Our own markers first, then the others': of two racing opens at least
    // one sees the other.
    const Outcome outcome = lockMarkers(fd, markerBits(has, denies));
    if (outcome == Outcome::Unsupported) {
        dropMarkers(fd);
        return true;
    }
    if (outcome == Outcome::Taken && (nobodyElseLocks(fd) || !conflictsWithOthers(fd, has, denies, refuseForeignWriter)))
        return true;
    dropMarkers(fd);
    SetLastError(ERROR_SHARING_VIOLATION);
    return false;
}

bool deleteIsDenied(int fd) { return markerHeld(fd, denyMarker(Delete)); }

}  // namespace platform
