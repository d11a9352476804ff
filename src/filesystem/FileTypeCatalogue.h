#pragma once
// The vocabulary of the backup by file type: which extensions a type group
// stands for, the name a group is shown by, how a type list is read, the
// keys of the file-type collection, and the drives its walk visits.
#include <set>
#include <vector>

#include "platform/text/CString.h"

// The extensions of a group, in order; a group the catalogue does not know
// stands for itself. Groups compare exactly.
std::vector<CString> ExpandFileTypeGroup(const CString& group);
// The translated name of a group.
CString GetFileTypeGroupCaption(const CString& group);
// The extensions a "|"-separated type list stands for, each part expanded on
// its own; the list may carry a special prefix ("///FTC/jpg|txt").
std::set<CString> ParseFileTypeList(const CString& text);
// A key made by FileTypeCollBackupItem::makeTypePath: one file of the
// collection, or the whole collection ("||///FTC/|*").
bool IsFileTypeCollectionPath(const CString& path);
// The mount points of the present drives, in letter order; empty when the
// drive table cannot be read. Roots are system paths, so the collection,
// the forest and the change monitor name a file alike.
std::vector<CString> GetScanDriveRoots();
