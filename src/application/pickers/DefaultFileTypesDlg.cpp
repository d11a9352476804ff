/*
 * Edits a "|"-joined list of extension groups. The constructor splits the list into a set that
 * ignores A-Z case. SetToControls shows each group as a box and every other extension in a
 * comma-separated free list, and TakeFromControls rebuilds the set from the boxes and the free
 * list. The controls are read or written only while the window exists, so GetExtensions after
 * DoModal returns the set that OnOK last took. Because FoldedLess orders the set, "DOC" and "doc"
 * are one entry, and the spelling inserted first is the one kept.
 */
#include "application/pickers/DefaultFileTypesDlg.h"

#include <algorithm>
#include <vector>

#include "shared/StringUtils.h"
#include "xml/LangDictionary.h"

namespace dialogs {

namespace {

// The groups of the boxes, in box order.
constexpr const char16_t* kGroups[] = {u"doc|docx", u"xls|xlsx", u"ppt|pptx", u"jpg", u"gif", u"psd", u"txt", u"zip"};

// Box i stands for kGroups[i], so the two arrays must keep the same order.
constexpr std::array<CFileTypeDialogBase::Box, CFileTypeDialogBase::kBoxes> kTypeBoxes = {{
    {4298, u"WordCheck"},
    {4299, u"ExcelCheck"},
    {4301, u"PowerPointCheck"},
    {4302, u"JPGCheck"},
    {4303, u"GIFCheck"},
    {4304, u"PSDCheck"},
    {4305, u"TextCheck"},
    {4306, u"ZIPCheck"},
}};

// Only ASCII A-Z is folded; any other character compares by its code unit, so 'É' and 'é' stay
// distinct.
char16_t fold(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

std::vector<CString> split(const CString& text, char16_t separator) {
    std::vector<CString> parts;
    splitString(text, separator, &parts);
    return parts;
}

// A free-list entry without its leading path or dots and blanks.
CString extensionOf(CString part) {
    // ReverseFind gives -1 when there is no dot, so Mid(0) keeps the whole part. For example,
    // "C:\docs\a.TXT " becomes "TXT " and then "TXT", and "*.txt" becomes "txt". A part ending in
    // a dot becomes empty and the caller drops it.
    part = part.Mid(part.ReverseFind(u'.') + 1);
    part.Trim();
    return part;
}

}  // namespace

// Code units are compared after folding, so "Doc" and "doc" are equivalent and a set that holds
// one rejects the other; "doc" sorts before "docx" because it is a prefix of it.
bool DefaultFileTypesDlg::FoldedLess::operator()(const CString& a, const CString& b) const {
    const std::u16string_view x = a.view(), y = b.view();
    return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(),
                                        [](char16_t l, char16_t r) { return fold(l) < fold(r); });
}

DefaultFileTypesDlg::DefaultFileTypesDlg(const CString& extensions, CWnd* parent)
    : CFileTypeDialogBase(IDD, kTypeBoxes, IDC_EXTENSIONS, parent) {
    // An empty part (an empty row, "a||b") names no type.
    for (const CString& part : split(extensions, u'|'))
        if (!part.IsEmpty()) m_Extensions.insert(part);
}

CString DefaultFileTypesDlg::GetTitle() {
    LangMessage info;
    CLangDictionary::Instance().FindControlInfo(u"DefaultFileTypes", info);
    return info.text;
}

CString DefaultFileTypesDlg::PromptKey() const {
    return u"DefaultFileTypesPrompt";
}

// The base must run first because it attaches and lays out the boxes and the edit that
// SetToControls then writes to.
BOOL DefaultFileTypesDlg::OnInitDialog() {
    const BOOL result = CFileTypeDialogBase::OnInitDialog();
    SetToControls();
    return result;
}

// A row may hold a group as one entry ("doc|docx") or its members as separate entries. For
// example, {"doc","docx"} checks box 0, but {"doc"} alone does not.
bool DefaultFileTypesDlg::GroupChosen(int box) const {
    if (m_Extensions.count(kGroups[box])) return true;
    const std::vector<CString> members = split(kGroups[box], u'|');
    return std::all_of(members.begin(), members.end(),
                       [this](const CString& member) { return m_Extensions.count(member) > 0; });
}

// A group of two comes back from the row as its two extensions, so a box
// is checked when all of them are there, and they stay out of the list.
void DefaultFileTypesDlg::SetToControls() {
    // Without a window there are no controls to write.
    if (!::IsWindow(m_hWnd)) return;
    std::set<CString, FoldedLess> shown;
    for (int box = 0; box < kBoxes; ++box) {
        m_Boxes[box].checked = GroupChosen(box);
        m_Boxes[box].Invalidate();
        // The group text itself is always kept out of the free list, but its members are kept out
        // only when the box is checked. With {"doc"} alone, box 0 stays clear and "doc" appears in
        // the free list.
        shown.insert(kGroups[box]);
        if (!m_Boxes[box].checked) continue;
        for (const CString& member : split(kGroups[box], u'|')) shown.insert(member);
    }
    // Entries are joined with "," because TakeFromControls splits on it; they come out in the
    // set's case-folded order.
    CString free;
    for (const CString& extension : m_Extensions) {
        if (shown.count(extension)) continue;
        if (!free.IsEmpty()) free += u',';
        free += extension;
    }
    m_Edit.m_Edit.SetWindowText(free);
}

void DefaultFileTypesDlg::TakeFromControls() {
    if (!::IsWindow(m_hWnd)) return;
    // The set is rebuilt from scratch, and a checked box adds its group as one "a|b" entry. Boxes
    // go in before the free list, so a typed "JPG" is rejected when the jpg box is checked.
    m_Extensions.clear();
    for (int box = 0; box < kBoxes; ++box)
        if (m_Boxes[box].checked) m_Extensions.insert(kGroups[box]);
    for (const CString& part : split(EditText(), u',')) {
        const CString extension = extensionOf(part);
        if (!extension.IsEmpty()) m_Extensions.insert(extension);
    }
}

void DefaultFileTypesDlg::OnOK() {
    TakeFromControls();
    EndDialog(IDOK);
}

// Entries are joined with "|", so a group entry "doc|docx" reads back as two members when this
// text reaches the constructor again, and GroupChosen still accepts it.
CString DefaultFileTypesDlg::GetExtensions() {
    TakeFromControls();
    CString joined;
    for (const CString& extension : m_Extensions) {
        if (!joined.IsEmpty()) joined += u'|';
        joined += extension;
    }
    return joined;
}

}  // namespace dialogs
