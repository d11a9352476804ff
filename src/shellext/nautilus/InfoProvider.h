#pragma once
// The emblems: Nautilus's info provider asks, for each file it shows, which
// emblem it carries. The answer needs the program, which may be slow, so it
// is found on a worker thread and handed back on the file manager's main
// context. Files answered are remembered (weakly) and asked again when the
// program says its items changed.
#include <glib-object.h>

#include <cstddef>
#include <functional>
#include <string>

extern "C" {
#include <nautilus-extension.h>
}

typedef struct _GDBusConnection GDBusConnection;

namespace brimnautilus {

// The emblem name of the item at a local path, or empty; called on a worker
// thread, never on the main context.
using EmblemQuery = std::function<std::string(const std::string& path)>;
void setEmblemQuery(EmblemQuery query);

// Fills a provider's interface with the two functions below.
void initInfoProvider(NautilusInfoProviderInterface* iface);

NautilusOperationResult updateFileInfo(NautilusInfoProvider* provider, NautilusFileInfo* file, GClosure* updateComplete,
                                       NautilusOperationHandle** handle);
// The update's result is dropped: no emblem, no completion.
void cancelUpdate(NautilusInfoProvider* provider, NautilusOperationHandle* handle);

// Has Nautilus ask again about every file answered so far that still lives,
// and forgets them.
void invalidateAnsweredFiles();
// How many answered files are kept for that at most (20,000); on the main
// context, like the list itself.
void setAnsweredFileLimit(size_t limit);
size_t answeredFileCount();
// Listens for the automation object's "ItemStatesChanged" on `bus` (on the
// calling thread's main context); returns the subscription id.
unsigned subscribeItemStates(GDBusConnection* bus);

}  // namespace brimnautilus
