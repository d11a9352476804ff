#pragma once
// A skinned dialog for the tests: its protected operations in reach, its data
// exchange, initialisation and title chosen by the test.
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "FixtureDictionary.h"
#include "platform_gui/ui/Controls.h"
#include "platform_gui/ui/DialogTemplate.h"
#include "prettyui/dialogs/CustomSkinDialog.h"
#include "support/ManualTimerClock.h"
#include "support/TestEnvironment.h"
#include "support/TestToolkitHost.h"
#include "xml/LangDictionary.h"

namespace prettytest {

// 120 x 90 with a static (id 10) at (20, 100, 120, 120): the skin makes the
// window larger than its template.
inline constexpr UINT kSkinTemplate = 9101;
inline constexpr int kStaticId = 10;
inline const CSize kSkinSize(400, 300);

inline void registerSkinTemplate() {
    using platform::gui::DialogItem;
    platform::gui::registerDialogTemplate(platform::gui::DialogTemplate{
        kSkinTemplate,
        {120, 90},
        WS_POPUP,
        {DialogItem{kStaticId, WC_STATIC, {20, 100, 120, 120}, WS_VISIBLE | SS_LEFT, 0, u"template"}}});
}

class SkinDialogProbe : public dialogs::CCustomSkinDialog {
public:
    explicit SkinDialogProbe(int style, CSize size = kSkinSize, CWnd* parent = nullptr)
        : CCustomSkinDialog(kSkinTemplate, size, style, parent) {}

    using CCustomSkinDialog::DDX_TextControl;
    using CCustomSkinDialog::GetAreaRect;
    using CCustomSkinDialog::GetCaptionButtons;

    const PrettyUI::CDIB& picture() const { return *m_spBackgroundImage; }

    // The screen points of the presses OnCaptionButton was called for.
    std::vector<CPoint> captionPresses;
    std::function<void(CDataExchange*)> exchange;
    std::function<void(SkinDialogProbe&)> onInit;  // after the skin's initialisation
    CString title = u"Backup";

protected:
    void DoDataExchange(CDataExchange* pDX) override {
        if (exchange) exchange(pDX);
    }
    BOOL OnInitDialog() override {
        const BOOL result = CCustomSkinDialog::OnInitDialog();
        if (onInit) onInit(*this);
        return result;
    }
    CString GetTitle() override { return title; }
    void OnCaptionButton(const dialogs::CaptionButton& area, int x, int y) override {
        captionPresses.emplace_back(x, y);
        CCustomSkinDialog::OnCaptionButton(area, x, y);
    }
};

// Texts with and without sizes, and a key that is both a control text and a message.
constexpr char kSkinDialogTexts[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<Dictionary DefaultLangName="English">
  <Language LangName="English" CodePage="1252" PageIsMandatory="0">
    <ControlInfo Name="Sized" Text="Sized text" width="90" height="30"/>
    <ControlInfo Name="Unsized" Text="Unsized text" width="0" height="0"/>
    <ControlInfo Name="Both" Text="control text" width="0" height="0"/>
    <Message Name="Both" Content="message text"/>
    <Message Name="MsgOnly" Content="Message text"/>
  </Language>
</Dictionary>
)";

// The template, the dictionary's fonts, a dictionary of a few texts, the
// timer clock and the toolkit host.
class SkinDialogTest : public ::testing::Test {
protected:
    void SetUp() override { registerSkinTemplate(); }

    testsupport::ManualTimerClock clock;
    testsupport::TestToolkitHost host;

private:
    FixtureDictionary m_dictionary{kSkinDialogTexts};
};

}  // namespace prettytest
