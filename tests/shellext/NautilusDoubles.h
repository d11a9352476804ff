#pragma once
// What the tests of the Nautilus adapter share: file objects of the test's
// own, running the main context, and the adapter module loaded once per
// process as Nautilus loads it.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include <glib-object.h>

extern "C" {
#include <nautilus-extension.h>
}

namespace shellexttest {

// A NautilusFileInfo with a location; it records the emblems added to it and
// how often its extension info was invalidated.
struct TestFileInfo {
    GObject parent;
    GFile* location;
    std::vector<std::string>* emblems;
    int invalidated;
};

// A new file that takes over `location`.
NautilusFileInfo* newFile(GFile* location);
inline TestFileInfo* of(NautilusFileInfo* file) {
    return reinterpret_cast<TestFileInfo*>(file);
}

// Runs the main context until `done`, at most 20 s.
bool pumpUntil(const std::function<bool()>& done);

// The adapter's one type, the adapter loaded (once) as Nautilus loads it;
// G_TYPE_INVALID when it cannot be loaded. It and its library stay loaded
// for the rest of the process: the type system keeps the type, and threads
// of the process used the library's thread-local state (the module tests
// unload it, in child processes).
GType adapterType();
// The adapter at `path` loaded as Nautilus loads a module (g_module_open
// behind a GTypeModule); it stays loaded.
GType loadAdapter(const std::string& path);

size_t threadCount();
// The worker threads that ran the library's code hold its thread-local
// state; the leak checker cannot read that of a library loaded at run time,
// so they are ended before the process ends (bounded).
void endIdleWorkerThreads(size_t threadsBefore);

}  // namespace shellexttest
