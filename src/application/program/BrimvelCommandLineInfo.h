#pragma once
// What kind of run the command line asks for. A word beginning with "/" or
// "-" is a switch; a "/" word is a switch only when the rest names one we
// know, so that a folder such as "/opt/brimvel" stays a plain word.
#include <array>
#include <vector>

#include "platform/text/CString.h"
#include "platform/text/WinTypes.h"

namespace application {

// The fields of the class library's command-line object that the program
// reads: the run kind of an automation server and its shell command.
struct CCommandLineInfo {
    enum { FileNew, AppRegister, AppUnregister };

    virtual ~CCommandLineInfo() = default;
    // A switch arrives without its leading "/" or "-"; plain words are
    // ignored.
    virtual void ParseParam(const char16_t* param, BOOL isFlag, BOOL isLast);

    BOOL m_bShowSplash = TRUE;
    BOOL m_bRunEmbedded = FALSE;
    BOOL m_bRunAutomated = FALSE;
    int m_nShellCommand = FileNew;
};

class CBrimvelCommandLineInfo : public CCommandLineInfo {
public:
    // Named by their place on the command line.
    struct ConvertSettingsParameters {
        CString first;
        CString third;
        CString fourth;
        CString language;
    };

    void ParseParam(const char16_t* param, BOOL isFlag, BOOL isLast) override;
    static CString LanguageNameFromCode(const CString& code);

    // A run that does its one job without a window.
    bool isUtilityRun() const;

    int32_t m_parameterCounter = 0;
    bool m_unloadInvisible = false;
    bool m_convertSettings = false;
    ConvertSettingsParameters m_convertSettingsParameters;
    bool m_debugOutlook = false;
};

// Passes each word to ParseParam in order, as the class library does.
void ParseCommandLine(CCommandLineInfo& info, const std::vector<CString>& words);

}  // namespace application
