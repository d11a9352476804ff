#pragma once
// The main window's status line: a rounded grey panel with the current
// operation's status text, shortened to fit, over a progress bar for the
// current item. It is hidden until the first status arrives.
#include <cstdint>

#include "platform/text/CString.h"
#include "prettyui/GradientBackground.h"
#include "prettyui/PrettyProgressCtrl.h"

namespace PrettyUI {

class CStaticProgress : public CWnd,
                        public Controls::CTransparentBackgroundImpl<CStaticProgress>,
                        public Helpers::IGradientBackground {
public:
    ~CStaticProgress() override = default;

    // The bar shows done of total in percent; a total of 0 hides it.
    void SetProgress(int64_t total, int64_t done);
    // Redraws at once unless the text is the one shown already.
    void SetText(const CString& text);
    // The whole text last set, which the line may show shortened.
    const CString& GetText() const { return m_strText; }
    // No text and no bar.
    void ShowIdle();

    // `text` as it fits in `width` pixels with the DC's font: unchanged when
    // it fits, else its head (up to the first ":", or to a second ":" within
    // five characters, as after a drive letter), "..." and the longest tail
    // that keeps the whole below the width.
    static CString FitText(CDC& dc, const CString& text, int width);

protected:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    void showLine();
    void onCreate();
    void onSize(int width);
    void drawPanel();
    void onPaint();

    CString m_strText;
    CString m_strFitted;
    CString m_strShown;
    bool m_bFitted = false;
    CPrettyProgressCtrl m_Progress;
};

}  // namespace PrettyUI
