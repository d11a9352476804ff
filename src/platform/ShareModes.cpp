/*
 * Emulates Windows share modes with open-file-description locks on single bytes past the end of
 * any real file data. Each open takes a shared lock on an access byte for every kind it uses and
 * on a deny byte for every kind it does not share. It then checks whether another description
 * holds the opposite byte of each kind. On a conflict it drops all its markers and reports a
 * sharing violation. OFD locks belong to the open file description, so the markers last until it
 * is closed or dropMarkers runs. Where such locks are not supported, opens go ahead unchecked.
 */
#include "ShareModes.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdint>

#include "FileApi.h"
#include "LastError.h"

namespace platform {
namespace {

// The highest bytes a lock can name; no file grows there.
constexpr off_t kMarkerBase = INT64_MAX - 63;

enum Kind { Read, Write, Delete };
constexpr int kKinds = 3;
// Access markers take bytes base+0..2 and deny markers base+3..5; for example, denyMarker(Write)
// is kMarkerBase + 3 + 1.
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

// A shared lock, so any number of opens with the same access or share mode can hold one marker;
// EINTR is retried, EAGAIN or EACCES count as Conflict, and any other error as Unsupported.
Outcome lockMarker(int fd, off_t at) {
    struct flock lock = markerLock(F_RDLCK, at);
    int result;
    do result = fcntl(fd, F_OFD_SETLK, &lock);
    while (result != 0 && errno == EINTR);
    if (result == 0) return Outcome::Taken;
    return errno == EAGAIN || errno == EACCES ? Outcome::Conflict : Outcome::Unsupported;
}

// Whether another open file description holds the marker.
bool markerHeld(int fd, off_t at) {
    // Asking with a write lock reports any other description's shared lock on the byte; this
    // description's own OFD locks never block it, so only others' markers are seen.
    struct flock lock = markerLock(F_WRLCK, at);
    return fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

void dropMarkers(int fd) {
    // A single unlock spanning all six bytes releases every marker this description holds; its
    // result is ignored.
    struct flock lock = markerLock(F_UNLCK, kMarkerBase);
    lock.l_len = 2 * kKinds;
    fcntl(fd, F_OFD_SETLK, &lock);
}

// GENERIC_ALL counts as all three kinds; a missing FILE_SHARE_* flag means that kind is denied to
// others.
void kindsOf(DWORD access, DWORD shareMode, bool (&has)[kKinds], bool (&denies)[kKinds]) {
    const bool all = access & GENERIC_ALL;
    has[Read] = all || (access & (GENERIC_READ | FILE_READ_DATA));
    has[Write] = all || (access & (GENERIC_WRITE | FILE_WRITE_DATA | FILE_APPEND_DATA));
    has[Delete] = all || (access & DELETE);
    denies[Read] = !(shareMode & FILE_SHARE_READ);
    denies[Write] = !(shareMode & FILE_SHARE_WRITE);
    denies[Delete] = !(shareMode & FILE_SHARE_DELETE);
}

}  // namespace

bool takeShareMarkers(int fd, DWORD access, DWORD shareMode) {
    bool has[kKinds], denies[kKinds];
    kindsOf(access, shareMode, has, denies);
    // No markers are taken, and none are checked.
    if (!has[Read] && !has[Write] && !has[Delete]) return true;  // attribute-only opens share with everything
    // Our own markers first, then the others': of two racing opens at least
    // one sees the other.
    bool conflict = false;
    for (int kind = 0; kind < kKinds && !conflict; ++kind) {
        // -1 marks a byte this open does not need; real marker offsets are never negative.
        for (const off_t at : {has[kind] ? accessMarker(kind) : -1, denies[kind] ? denyMarker(kind) : -1}) {
            if (at < 0) continue;
            const Outcome outcome = lockMarker(fd, at);
            // Without OFD lock support, markers taken so far are released and the open is allowed.
            if (outcome == Outcome::Unsupported) {
                dropMarkers(fd);
                return true;
            }
            conflict = conflict || outcome == Outcome::Conflict;
        }
    }
    // Conflict when this open uses a kind someone denies, or denies a kind someone uses; e.g. A
    // opens for write sharing only read, so it holds denyMarker(Write), and B's later write open
    // finds it here.
    for (int kind = 0; kind < kKinds && !conflict; ++kind)
        conflict = (has[kind] && markerHeld(fd, denyMarker(kind))) || (denies[kind] && markerHeld(fd, accessMarker(kind)));
    if (!conflict) return true;
    dropMarkers(fd);
    SetLastError(ERROR_SHARING_VIOLATION);
    return false;
}

// True while another description that opened the file with some access did not share delete.
bool deleteIsDenied(int fd) { return markerHeld(fd, denyMarker(Delete)); }

}  // namespace platform
