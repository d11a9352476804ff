#pragma once
// The names stored chunk files get ("<GUID>.c", upper-case hex) and the
// chunk files an index refers to, for finding chunk files that no index
// names any more: the leftovers of an interrupted backup.
#include <set>

#include "platform/CString.h"

namespace Index {

class FileStorageIndex;

bool isChunkFileName(const CString& name);

// Every chunk file name anywhere in the index file's bytes. It reads the raw
// file, not the tree, so a damaged link can never make a referenced chunk
// look unreferenced; a name in a deleted record counts as referenced too.
std::set<CString> referencedChunkFiles(FileStorageIndex& index);

}  // namespace Index
