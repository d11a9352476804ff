#include "application/settings/LanguageLocale.h"

#include <utility>

#include "platform_gui/ui/LocaleConventions.h"
#include "xml/DictionaryLanguages.h"
#include "xml/LangDictionary.h"

namespace dialogs {

CString localeNameOf(const CString& language) {
    // English as the program's English dates are written: month first.
    static const std::pair<const char16_t*, const char16_t*> kLocales[] = {
        {u"English", u"en_US"},  {u"Deutsch", u"de_DE"},  {u"Dansk", u"da_DK"},   {u"Français", u"fr_FR"},
        {u"Italiano", u"it_IT"}, {u"Norsk", u"nb_NO"},    {u"Svenska", u"sv_SE"}, {u"Suomi", u"fi_FI"},
        {u"简体中文", u"zh_CN"}, {u"繁體中文", u"zh_TW"}, {u"日本語", u"ja_JP"},  {u"ภาษาไทย", u"th_TH"},
    };
    for (const auto& [name, locale] : kLocales)
        if (language == name) return locale;
    return CString();
}

namespace {

// English writes the program's own English forms, which hold wherever no
// language is followed too: Qt's en_US would give English a 12-hour clock
// beside them, two forms for one language.
void takeConventions(const CString& language) {
    const CString name = localeNameOf(language);
    platform::texts::setConventions(name.IsEmpty() || language == u"English"
                                        ? platform::texts::Conventions{}
                                        : platform::gui::localeConventions(
                                              QLocale(QString::fromUtf16(name.GetString(), name.GetLength()))));
}

}  // namespace

void followLanguageConventions() {
    xml::setLanguageListener(&takeConventions);
    if (CLangDictionary::Exists()) takeConventions(CLangDictionary::Instance().GetLanguage());
}

}  // namespace dialogs
