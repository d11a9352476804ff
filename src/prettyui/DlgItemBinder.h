#pragma once
// A dialog's table of controls: each is attached to its item of the dialog
// template and takes its text from the language dictionary, in one call.
#include <vector>

#include "platform/text/CString.h"
#include "platform_gui/ui/CWnd.h"

namespace PrettyUI::Helpers {

class CDlgItemBinder {
public:
    // The control is not owned; an empty key keeps the template's text.
    void Add(UINT id, CWnd* control, const CString& key);
    // Subclasses the entries in order and stops at the first that fails,
    // leaving the later ones unbound; true when every entry was bound. A
    // control entry of the dictionary gives its text (never its size), else
    // the key's message text.
    bool Bind(CWnd* dialog);

private:
    struct Entry {
        UINT id;
        CWnd* control;
        CString key;
    };
    std::vector<Entry> m_entries;
};

}  // namespace PrettyUI::Helpers
