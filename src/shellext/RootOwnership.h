#pragma once
// What a process running as root may take from the file system: only what
// root alone can change. A file that another user owns, or that sits in a
// folder another user can write, could be swapped for that user's code or
// for a link to a file only root may read. Standard library and POSIX only,
// since brimext-regsvr checks before it loads anything.
#include <sys/stat.h>

#include <string>

namespace shellext {

// Empty when `status` (of `path`) is root's and neither its group nor others
// may write it; else why not, naming `path`.
std::string whyNotRootsAlone(const std::string& path, const struct stat& status);

// Empty when the regular file at the absolute `path` and every folder on the
// way to it are root's alone; else why not. Links are followed as the
// kernel would, one name at a time from "/", so that a link is judged by the
// folder it lies in and by where it leads; nothing on the way is looked up
// twice.
std::string whyNotRootsAlone(const std::string& path);

}  // namespace shellext
