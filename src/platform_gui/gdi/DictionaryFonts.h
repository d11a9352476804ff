#pragma once
// Gives the dictionary (CLangDictionary::GetBigFont and its kin) its fonts.
// Header-only, so that the drawing library itself needs nothing above the
// platform layer: the program and the tests, which link both, call
// installDictionaryFonts() once after making their QApplication.
#include "platform_gui/gdi/Fonts.h"
#include "xml/LangDictionary.h"

namespace platform::gui {

class DictionaryFontRealiser final : public FontRealiser {
public:
    CFont* realise(const DictionaryFont& font) override { return pointFont(font.faceName, font.pointTenths); }
};

// Registers the fonts (installFonts) and installs the realiser; returns
// installFonts' result.
inline bool installDictionaryFonts() {
    static DictionaryFontRealiser realiser;
    const bool complete = installFonts();
    CLangDictionary::SetFontRealiser(&realiser);
    return complete;
}

}  // namespace platform::gui
