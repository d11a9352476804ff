#pragma once
// Installs the file backup area in the storage format: the item classes of
// the records "file", "filV", "fldr", "ftyp" and "ftco", the item of a
// "///FTC/" selection, the file forest every storage view embeds, the
// captions of file-type groups and the snapshot reset of backup runs. Called
// once at start-up, before any storage is read.
void registerFileSystemItems();
