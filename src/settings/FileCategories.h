#pragma once
// The file categories of "File Categories" and "Disabled File Categories"
// (bits 1 Word documents, 2 PDF, 4 images, 8 music, 0x10 text, 0x20
// PowerPoint, 0x40 Excel, 0x80 temporary files) and the free extension lists
// beside them.
#include <array>

#include "platform/text/CString.h"
#include "platform/text/WinTypes.h"

namespace settings {

// One category: its bit, the dictionary key of its check box and its
// extensions, comma-separated.
struct FileCategory {
    DWORD bit;
    const char16_t* checkBoxKey;
    const char16_t* extensions;
};

// In bit order.
inline constexpr std::array<FileCategory, 8> kFileCategories = {{
    {0x01, u"WordCheck", u"doc,rtf,docx"},
    {0x02, u"PdfCheck", u"pdf"},
    {0x04, u"ImagesCheck", u"jpg,jpeg,gif,bmp,tif,tiff,png,psd"},
    {0x08, u"MusicCheck", u"mp3,asf,wma,lqt,mid"},
    {0x10, u"TextCheck", u"txt,htm,html,rtf"},
    {0x20, u"PowerPointCheck", u"ppt,pps,pptx,pptm,ppsx"},
    {0x40, u"ExcelCheck", u"xls,xlsx"},
    {0x80, u"TempFilesCheck", u"tmp,temp"},
}};

}  // namespace settings

// One extension text for the backup filter: "," and the extensions of each
// set category in bit order, then "," and the normalised free list when it
// is not empty. Extensions shared by two categories appear twice.
CString FileCategoriesToExtensions(DWORD categories, const CString& extensions);

// Each comma-separated part loses everything up to its last "." and its
// surrounding white space; empty parts are dropped; the rest is joined by ",".
void NormalizeExtensionList(CString& list);
