/*
 * Turns the words of the command line into the fields of a command-line info. ParseCommandLine
 * decides for each word whether it is a switch and hands it to the info's ParseParam. The derived
 * ParseParam handles its own three switches and passes any other switch to the base. Plain words
 * fill the ConvertSettings parameters in order.
 */
#include "application/program/BrimvelCommandLineInfo.h"

#include <utility>

namespace application {

namespace {

const char16_t* const kKnownSwitches[] = {u"UnloadInvisible", u"ConvertSettings", u"DebugOutlook", u"Embedding",
                                          u"Automation",      u"Regserver",       u"Unregserver"};

bool isKnownSwitch(const CString& name) {
    for (const char16_t* known : kKnownSwitches)
        if (name.CompareNoCase(known) == 0) return true;
    return false;
}

}  // namespace

void CCommandLineInfo::ParseParam(const char16_t* param, BOOL isFlag, BOOL /*isLast*/) {
    // Plain words, and switches that match none of the names below, leave the info unchanged.
    if (!isFlag) return;
    const CString name(param);
    if (name.CompareNoCase(u"Embedding") == 0) {
        m_bRunEmbedded = TRUE;
        m_bShowSplash = FALSE;
    } else if (name.CompareNoCase(u"Automation") == 0) {
        m_bRunAutomated = TRUE;
        m_bShowSplash = FALSE;
    } else if (name.CompareNoCase(u"Regserver") == 0) {
        m_nShellCommand = AppRegister;
    } else if (name.CompareNoCase(u"Unregserver") == 0) {
        m_nShellCommand = AppUnregister;
    }
}

void CBrimvelCommandLineInfo::ParseParam(const char16_t* param, BOOL isFlag, BOOL isLast) {
    const CString word(param);
    if (isFlag) {
        if (word.CompareNoCase(u"UnloadInvisible") == 0) {
            m_unloadInvisible = true;
        } else if (word.CompareNoCase(u"ConvertSettings") == 0) {
            m_convertSettings = true;
            // A counter of 1 makes the next plain word the first parameter. Each later plain word
            // moves on by one, and after the fourth (counter 5) further words are ignored.
            m_parameterCounter = 1;
        } else if (word.CompareNoCase(u"DebugOutlook") == 0) {
            m_debugOutlook = true;
        } else {
            CCommandLineInfo::ParseParam(param, isFlag, isLast);
        }
        return;
    }
    // Plain words that come before ConvertSettings are dropped.
    if (!m_convertSettings) return;
    switch (m_parameterCounter) {
        case 1:
            m_convertSettingsParameters.first = word;
            break;
        case 2:
            // An unknown code gives "English", since the lookup below falls back to it.
            m_convertSettingsParameters.language = LanguageNameFromCode(word);
            break;
        case 3:
            m_convertSettingsParameters.third = word;
            break;
        case 4:
            m_convertSettingsParameters.fourth = word;
            break;
        default:
            return;
    }
    ++m_parameterCounter;
}

CString CBrimvelCommandLineInfo::LanguageNameFromCode(const CString& code) {
    static const std::pair<const char16_t*, const char16_t*> kNames[] = {
        {u"en", u"English"},  {u"de", u"Deutsch"},  {u"dn", u"Dansk"},   {u"fr", u"Français"},
        {u"it", u"Italiano"}, {u"no", u"Norsk"},    {u"se", u"Svenska"}, {u"fi", u"Suomi"},
        {u"ch", u"简体中文"}, {u"ct", u"繁體中文"}, {u"jp", u"日本語"},  {u"ta", u"ภาษาไทย"},
    };
    for (const auto& [known, name] : kNames)
        if (code == known) return name;
    return u"English";
}

bool CBrimvelCommandLineInfo::isUtilityRun() const {
    return m_nShellCommand != FileNew || m_unloadInvisible || m_convertSettings;
}

void ParseCommandLine(CCommandLineInfo& info, const std::vector<CString>& words) {
    for (size_t i = 0; i < words.size(); ++i) {
        const CString& word = words[i];
        const bool last = i + 1 == words.size();
        // A word starting with "-" is always a switch. One starting with "/" is a switch only when
        // the rest is a known name, so "/tmp/a" stays a plain word. A lone "-" or "/" is plain.
        const bool marked = word.GetLength() > 1 && (word[0] == u'-' || word[0] == u'/');
        const CString rest = marked ? word.Mid(1) : CString();
        const bool isSwitch = marked && (word[0] == u'-' || isKnownSwitch(rest));
        if (isSwitch)
            info.ParseParam(rest, TRUE, last);
        else
            info.ParseParam(word, FALSE, last);
    }
}

}  // namespace application
