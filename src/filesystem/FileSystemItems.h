#pragma once
// Installs the file backup area in the storage format: the item classes of
// the records "file", "filV" and "fldr", and the file forest every storage
// view embeds, and the snapshot reset of backup runs. Called once at
// start-up, before any storage is read.
void registerFileSystemItems();
