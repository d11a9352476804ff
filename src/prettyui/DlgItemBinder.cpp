/*
 * Bind walks the entries in the order Add received them. For each, it subclasses the control onto
 * its dialog item, then sets its text from the language dictionary unless the key is empty.
 */
#include "prettyui/DlgItemBinder.h"

#include "xml/LangDictionary.h"

namespace PrettyUI::Helpers {

void CDlgItemBinder::Add(UINT id, CWnd* control, const CString& key) {
    m_entries.push_back({id, control, key});
}

bool CDlgItemBinder::Bind(CWnd* dialog) {
    for (const Entry& entry : m_entries) {
        // A null control ends the bind just as a failed subclass does.
        if (!entry.control || !entry.control->SubclassDlgItem(entry.id, dialog)) return false;
        if (entry.key.IsEmpty()) continue;
        LangMessage info;
        const bool isControl = CLangDictionary::Instance().FindControlInfo(entry.key, info);
        entry.control->SetWindowText(isControl ? info.text : CLangDictionary::Translate(entry.key));
    }
    return true;
}

}  // namespace PrettyUI::Helpers
