#pragma once
// The file categories of "File Categories" and "Disabled File Categories"
// (bits 1 Word documents, 2 PDF, 4 images, 8 music, 0x10 text, 0x20
// PowerPoint, 0x40 Excel, 0x80 temporary files) and the free extension lists
// beside them.
#include "platform/CString.h"
#include "platform/WinTypes.h"

// One extension text for the backup filter: "," and the extensions of each
// set category in bit order, then "," and the normalised free list when it
// is not empty. Extensions shared by two categories appear twice.
CString FileCategoriesToExtensions(DWORD categories, const CString& extensions);

// Each comma-separated part loses everything up to its last "." and its
// surrounding white space; empty parts are dropped; the rest is joined by ",".
void NormalizeExtensionList(CString& list);
