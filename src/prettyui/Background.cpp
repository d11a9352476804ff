/*
 * Holds the picture of a root background and serves it. The constructors load or create the bitmap
 * and end the process when that fails, while drawing and copying forward to the picture and report
 * false when there is none.
 */
#include "prettyui/Background.h"

#include "shared/Assertion.h"

namespace PrettyUI::Controls {

CBackground::CBackground(UINT nBackgroundImageResourceID, CDIB::ImageSourceType ImageType) {
    // CheckAssertion gets the failure text and the line; when it returns false, ExitProcess
    // receives -1 cast to UINT.
    if (!CheckAssertion(LoadImageFromResource(nBackgroundImageResourceID, ImageType),
                        "Assertion condition (true == LoadImageFromResource( nBackgroundImageResourceID, ImageType )) "
                        "failed in the file \"" __FILE__ "\" at line ",
                        __LINE__))
        ExitProcess(static_cast<UINT>(-1));
}

CBackground::CBackground(CSize szBackgroundImage) : m_spBackgroundImage(std::make_unique<CDIB>()) {
    if (!CheckAssertion(m_spBackgroundImage->Create(szBackgroundImage),
                        "Assertion condition (true == m_spBackgroundImage->Create( szBackgroundImage )) failed in the "
                        "file \"" __FILE__ "\" at line ",
                        __LINE__))
        ExitProcess(static_cast<UINT>(-1));
}

CBackground::~CBackground() = default;

bool CBackground::LoadImageFromResource(UINT id, CDIB::ImageSourceType type) {
    // An existing picture object is reused; only a missing one is created.
    if (!m_spBackgroundImage) m_spBackgroundImage = std::make_unique<CDIB>();
    return m_spBackgroundImage->LoadFromResource(id, type);
}

bool CBackground::DrawBackground(CDC* dc) {
    // This is false without a picture, which is the state the default constructor leaves.
    return m_spBackgroundImage && m_spBackgroundImage->Draw(dc, 0, 0);
}

bool CBackground::CopyBackground(CDIB* target, const CRect& rect) {
    return m_spBackgroundImage && m_spBackgroundImage->Copy(target, rect);
}

}  // namespace PrettyUI::Controls
