/*
 * Tests the mapping from category bits plus extra extensions to a comma-led extension list, and
 * the cleanup of typed extension lists.
 */
#include "settings/FileCategories.h"

#include <gtest/gtest.h>

namespace {

// Each set bit adds its fixed list in bit order and the cleaned extra extensions come last;
// duplicates such as rtf in 113 (0x01 + 0x10 + 0x20 + 0x40) are kept, and bits above 0x80 add
// nothing.
TEST(FileCategories, CategoryBits) {
    const struct {
        DWORD bits;
        const char16_t* extensions;
        const char16_t* text;
    } cases[] = {
        {0, u"", u""},
        {0, u"*.iso, .img", u",iso,img"},
        {0x01, u"", u",doc,rtf,docx"},
        {0x02, u"", u",pdf"},
        {0x04, u"", u",jpg,jpeg,gif,bmp,tif,tiff,png,psd"},
        {0x08, u"", u",mp3,asf,wma,lqt,mid"},
        {0x10, u"", u",txt,htm,html,rtf"},
        {0x20, u"", u",ppt,pps,pptx,pptm,ppsx"},
        {0x40, u"", u",xls,xlsx"},
        {0x80, u"", u",tmp,temp"},
        {0x03, u"iso", u",doc,rtf,docx,pdf,iso"},
        {113, u"", u",doc,rtf,docx,txt,htm,html,rtf,ppt,pps,pptx,pptm,ppsx,xls,xlsx"},
        {0xFFFFFF00, u" , ", u""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileCategoriesToExtensions(c.bits, c.extensions), c.text) << c.bits;
    }
}

// Keeps the text after each entry's last dot, trimmed, drops entries that end up empty, and keeps
// duplicates.
TEST(FileCategories, NormalizeExtensionList) {
    const struct {
        const char16_t* in;
        const char16_t* out;
    } cases[] = {{u"a.b.c, , x ", u"c,x"}, {u"", u""}, {u"*.mp3,.mp3,mp3", u"mp3,mp3,mp3"}, {u"x.,", u""}};
    for (const auto& c : cases) {
        CString list = c.in;
        NormalizeExtensionList(list);
        EXPECT_EQ(list, c.out) << CString(c.in);
    }
}

}  // namespace
