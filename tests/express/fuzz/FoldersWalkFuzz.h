#pragma once
// One fuzz input, read as an identity's "Folders.dbx" the way an older
// storage's restore reads it: its folder records into the folder tree, the
// walk from the root into the folder map, and every folder's path. Every
// failure must be the item's "ErrFailedParseDBXFile"; nothing may crash,
// hang or take time or memory beyond the file's size.
#include <cstddef>
#include <cstdint>

void fuzzFoldersWalk(const uint8_t* data, size_t size);
