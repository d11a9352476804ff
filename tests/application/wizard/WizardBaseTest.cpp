// The backup-job wizard's frame with test pages: what each way of ending it
// gives, which pages store their data, page switching by the arrows and the
// pager, the titles painted for the page shown, and the exit event, which
// leaves the wizard open.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "application/ModalRun.h"
#include "application/program/Help.h"
#include "application/wizard/WizardBase.h"
#include "platform/messages/MessageBoxService.h"
#include "platform_gui/ui/DialogTemplate.h"
#include "platform_gui/ui/Window.h"
#include "support/ManualTimerClock.h"
#include "support/TestToolkitHost.h"

namespace {

using apptest::press;
using Wizard::CWizardBase;

// Only kPageTemplate is ever registered; kUnknownTemplate names no template, so a page built with
// it gets a page object but no window.
constexpr UINT kPageTemplate = 9301;
constexpr UINT kUnknownTemplate = 9399;

// Registers a 440 by 230 child dialog holding a single static item. Each SetUp calls this again
// before any page is made.
void registerPageTemplate() {
    platform::gui::registerDialogTemplate(platform::gui::DialogTemplate{
        kPageTemplate,
        {440, 230},
        WS_CHILD | WS_VISIBLE,
        {platform::gui::DialogItem{100, WC_STATIC, {10, 10, 200, 30}, WS_VISIBLE, 0, u"page"}}});
}

// What the test pages did, in order ("store 0", "load 2", ...), and which
// of them refuse their data.
struct Journal {
    // Load and store calls from all pages land in one list, so tests can check their order across
    // pages. Each entry of refuse is indexed by step and starts false.
    std::vector<std::string> calls;
    bool refuse[CWizardBase::kStepCount] = {};
};

// Pages 0 and 2 have titles, page 1 none. Storing appends the step's digit
// to the drive name, so the record shows which pages stored into it.
class TestPage : public Wizard::CWizardPageBase {
public:
    // The template id goes to the base class, so a test can hand one page kUnknownTemplate while
    // the others keep the registered one.
    TestPage(int step, Journal& journal, UINT templateId)
        : CWizardPageBase(templateId), step_(step), journal_(journal) {}

    bool GetTitles(CString& big, CString& small) override {
        // Step 1 reports no titles, which TitlesFollowThePageShown needs to see a title area with
        // the background alone.
        if (step_ == 1) return false;
        big = step_ == 0 ? u"First page" : u"Third page";
        small = u"What the page is for";
        return true;
    }
    void LoadData() override { journal_.calls.push_back("load " + std::to_string(step_)); }
    // The call is recorded before the refusal check, so a refused store still shows in the
    // journal, as in "store 2" followed by "load 2".
    bool StoreData() override {
        journal_.calls.push_back("store " + std::to_string(step_));
        if (journal_.refuse[step_]) return false;
        // Appends the step's digit to the drive name. Starting from "D", stores by pages 0, 1 and
        // 2 give "D012".
        m_Data->driveName += CString(std::u16string(1, static_cast<char16_t>(u'0' + step_)));
        return true;
    }

private:
    int step_;
    Journal& journal_;
};

// Re-exports protected members of the wizard so the tests can read its buttons, pager and pages
// directly.
class WizardProbe : public CWizardBase {
public:
    using CWizardBase::m_btnClose;
    using CWizardBase::m_btnHelp;
    using CWizardBase::m_btnNext;
    using CWizardBase::m_btnPrevious;
    using CWizardBase::m_Pager;
    using CWizardBase::m_Pages;

    // Runs the wizard with `inside` once it is up; after 20 s it ends with
    // -2, so a fault cannot hang the test.
    int runWith(const Wizard::WizardData& data, std::function<void()> inside) {
        QTimer guard;
        guard.setSingleShot(true);
        // The guard lives on runWith's stack, so it exists only while Run is inside its loop.
        QObject::connect(&guard, &QTimer::timeout, [this] { EndDialog(-2); });
        guard.start(20000);
        // The queued call runs only once Run's event loop is going. It first handles events
        // already waiting, and only then lets `inside` act on the wizard.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [inside = std::move(inside)] {
                QCoreApplication::processEvents();
                inside();
            },
            Qt::QueuedConnection);
        return Run(data);
    }

    // The step the pager highlights: an index that names no entry only reads it.
    int pagerStep() { return m_Pager.SetCurPage(99); }
    // Uses at(), so an index outside m_Pages throws instead of reading past the end.
    bool pageShown(int n) { return m_Pages.at(n)->IsWindowVisible() != FALSE; }
    void key(UINT virtualKey) {
        // The key-down is sent through IsDialogMessage, so Enter and Escape take the dialog's own
        // default and cancel paths, as a real key press would.
        MSG msg{GetSafeHwnd(), WM_KEYDOWN, virtualKey, 0};
        IsDialogMessage(&msg);
    }
    void clickStep(int step) {
        // Assumes the pager's steps lie 81 pixels apart and clicks 20 pixels into a step. Step 2,
        // for example, gives the point (40, 182).
        const LPARAM point = MAKELPARAM(40, static_cast<WORD>(step * 81 + 20));
        m_Pager.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, point);
        m_Pager.SendMessage(WM_LBUTTONUP, 0, point);
    }
    // The picture of the title area as the window shows it now.
    QImage titleArea() {
        // Forces any pending paint first, so the grab shows the current page's titles and not the
        // previous ones. A missing widget yields a null QImage.
        UpdateWindow();
        QWidget* widget = platform::gui::windowWidget(GetSafeHwnd());
        return widget ? widget->grab(QRect(0, 0, 455, 70)).toImage() : QImage();
    }
};

class WizardFrame : public ::testing::Test {
protected:
    // Each maker records its step in `made` before checking `makes`, so a step that fails to make
    // its page still appears in the list.
    void SetUp() override {
        registerPageTemplate();
        for (int step = 0; step < CWizardBase::kStepCount; ++step) {
            Wizard::SetPageMaker(step, [this, step]() -> std::unique_ptr<Wizard::CWizardPageBase> {
                made.push_back(step);
                if (!makes[step]) return nullptr;
                return std::make_unique<TestPage>(step, journal, templates[step]);
            });
        }
        data.driveName = u"D";
    }
    void TearDown() override {
        // Clears the makers so no later code calls lambdas that capture this fixture after it is
        // destroyed.
        for (int step = 0; step < CWizardBase::kStepCount; ++step) Wizard::SetPageMaker(step, {});
    }

    Journal journal;
    // Together with templates, this lets a test make one step fail. A false entry makes the maker
    // return null, and kUnknownTemplate gives a page that has no window.
    bool makes[CWizardBase::kStepCount] = {true, true, true};
    UINT templates[CWizardBase::kStepCount] = {kPageTemplate, kPageTemplate, kPageTemplate};
    std::vector<int> made;
    Wizard::WizardData data;
    testsupport::TestToolkitHost host;
    testsupport::ManualTimerClock clock;
};

// Enter on the first page stores every page without loading the others. Three Nexts load pages 1
// and 2 on the way, and the last Next stores all three pages. Both ways end with 1 and "D012".
TEST_F(WizardFrame, FinishesWithOneWhenEveryPageAcceptsByEnterOrByNextOnTheLastPage) {
    struct Case {
        const char* name;
        std::function<void(WizardProbe&)> finish;
        std::vector<std::string> calls;
    } cases[] = {
        {"Enter on the first page", [](WizardProbe& w) { w.key(VK_RETURN); }, {"store 0", "store 1", "store 2"}},
        {"Next three times",
         [](WizardProbe& w) {
             // The third press comes on the last page, where Next finishes instead of moving on.
             for (int i = 0; i < 3; ++i) press(w, CWizardBase::IDC_NEXT);
         },
         {"load 1", "load 2", "store 0", "store 1", "store 2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        journal.calls.clear();
        WizardProbe wizard;
        EXPECT_EQ(wizard.runWith(data, [&] { c.finish(wizard); }), 1);
        EXPECT_EQ(journal.calls, c.calls);
        EXPECT_EQ(wizard.GetData().driveName, u"D012");
    }
}

// Escape gives IDCANCEL and the close button gives -1. Neither stores anything, so the drive name
// stays "D".
TEST_F(WizardFrame, EscapeGivesTwoAndTheCloseButtonMinusOneWithoutStoringAnything) {
    struct Case {
        const char* name;
        std::function<void(WizardProbe&)> end;
        int result;
    } cases[] = {
        {"Escape", [](WizardProbe& w) { w.key(VK_ESCAPE); }, IDCANCEL},
        {"close button", [](WizardProbe& w) { press(w, CWizardBase::IDC_CLOSE); }, -1},
        {"close button on the last page",
         [](WizardProbe& w) {
             // Moves to the last page first, to show that the close button still does not finish
             // the wizard there.
             w.clickStep(2);
             press(w, CWizardBase::IDC_CLOSE);
         },
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        journal.calls.clear();
        WizardProbe wizard;
        EXPECT_EQ(wizard.runWith(data, [&] { c.end(wizard); }), c.result);
        for (const std::string& call : journal.calls) EXPECT_EQ(call.find("store"), std::string::npos) << call;
        EXPECT_EQ(wizard.GetData().driveName, u"D");
    }
}

// `made` must hold every step from 0 up to the failing one and nothing after it: a failure at step
// 1 gives {0, 1}, and a failure at step 0 gives {0}.
TEST_F(WizardFrame, APageThatCannotBeMadeEndsTheRunWithMinusOneAndNoLaterPageIsMade) {
    struct Case {
        const char* name;
        int step;
        bool noPage;
    } cases[] = {{"no page object", 1, true}, {"no page window", 1, false}, {"first page", 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        made.clear();
        // noPage makes the maker return null; otherwise the page object exists but its template is
        // unknown.
        makes[c.step] = !c.noPage;
        templates[c.step] = c.noPage ? kPageTemplate : kUnknownTemplate;
        WizardProbe wizard;
        EXPECT_EQ(wizard.runWith(data, [] {}), -1);
        std::vector<int> expected;
        for (int step = 0; step <= c.step; ++step) expected.push_back(step);
        EXPECT_EQ(made, expected);
        // Restores this step so the next case starts with every page makeable.
        makes[c.step] = true;
        templates[c.step] = kPageTemplate;
        // The script that found no wizard to run in.
        QCoreApplication::processEvents();
    }
}

// Previous on the first page and a click on the current step change nothing and call nothing.
// Switching pages only loads the new page and never stores the one it leaves.
TEST_F(WizardFrame, ArrowsAndPagerStepsSwitchPagesAndTheCurrentOneDoesNothing) {
    WizardProbe wizard;
    wizard.runWith(data, [&] {
        EXPECT_TRUE(wizard.pageShown(0));
        EXPECT_FALSE(wizard.pageShown(1) || wizard.pageShown(2));
        EXPECT_TRUE(wizard.m_btnNext.IsWindowVisible());
        EXPECT_FALSE(wizard.m_btnPrevious.IsWindowVisible());
        press(wizard, CWizardBase::IDC_PREVIOUS);
        wizard.clickStep(0);
        EXPECT_TRUE(journal.calls.empty());
        EXPECT_EQ(wizard.GetCurPage(), 0);

        wizard.clickStep(2);
        EXPECT_EQ(wizard.GetCurPage(), 2);
        EXPECT_TRUE(wizard.pageShown(2));
        EXPECT_FALSE(wizard.pageShown(0));
        EXPECT_TRUE(wizard.m_btnPrevious.IsWindowVisible() && wizard.m_btnNext.IsWindowVisible());
        wizard.clickStep(2);
        press(wizard, CWizardBase::IDC_PREVIOUS);
        EXPECT_EQ(wizard.GetCurPage(), 1);
        // The pager highlight follows a change made with the arrows, not only one made by clicking
        // the pager.
        EXPECT_EQ(wizard.pagerStep(), 1);
        press(wizard, CWizardBase::IDC_PREVIOUS);
        EXPECT_EQ(wizard.GetCurPage(), 0);
        EXPECT_FALSE(wizard.m_btnPrevious.IsWindowVisible());
        EXPECT_EQ(journal.calls, (std::vector<std::string>{"load 2", "load 1", "load 0"}));
        wizard.EndDialog(IDCANCEL);
    });
}

// On the first step Next stands alone in the middle of the arrows' place,
// not beside the empty place of the hidden Back; later steps show both.
TEST_F(WizardFrame, NextAloneStandsInTheMiddleOfTheArrowsPlace) {
    WizardProbe wizard;
    wizard.runWith(data, [&] {
        const auto rectOf = [&wizard](CWnd& button) {
            CRect rect;
            button.GetWindowRect(&rect);
            wizard.ScreenToClient(&rect);
            return rect;
        };
        const CRect alone = rectOf(wizard.m_btnNext);
        press(wizard, CWizardBase::IDC_NEXT);
        ASSERT_EQ(wizard.GetCurPage(), 1);
        const CRect back = rectOf(wizard.m_btnPrevious);
        const CRect next = rectOf(wizard.m_btnNext);
        EXPECT_GT(next.left, back.right);
        EXPECT_EQ(alone.top, next.top);
        EXPECT_EQ(alone.Size(), next.Size());
        // Compares doubled centres to avoid halving. The centre of the lone Next must match the
        // centre of the span from Back's left edge to Next's right edge, within one pixel for odd
        // widths.
        EXPECT_LE(std::abs((alone.left + alone.right) - (back.left + next.right)), 1);
        press(wizard, CWizardBase::IDC_PREVIOUS);
        EXPECT_EQ(rectOf(wizard.m_btnNext), alone);
        wizard.EndDialog(IDCANCEL);
    });
}

// A refused store switches the wizard to the refusing page and loads it, but the pager still shows
// the step it was on, 0.
TEST_F(WizardFrame, EnterStopsAtARefusingPageAndShowsItWhileThePagerStaysOnItsStep) {
    journal.refuse[2] = true;
    WizardProbe wizard;
    EXPECT_EQ(wizard.runWith(data,
                             [&] {
                                 wizard.key(VK_RETURN);
                                 EXPECT_EQ(journal.calls,
                                           (std::vector<std::string>{"store 0", "store 1", "store 2", "load 2"}));
                                 EXPECT_EQ(wizard.GetCurPage(), 2);
                                 EXPECT_TRUE(wizard.pageShown(2));
                                 EXPECT_FALSE(wizard.pageShown(0));
                                 EXPECT_EQ(wizard.pagerStep(), 0);
                                 // Now the second page refuses; Previous from it reaches
                                 // the first page, which the pager already highlights.
                                 journal.refuse[2] = false;
                                 journal.refuse[1] = true;
                                 wizard.key(VK_RETURN);
                                 EXPECT_EQ(wizard.GetCurPage(), 1);
                                 EXPECT_EQ(wizard.pagerStep(), 0);
                                 press(wizard, CWizardBase::IDC_PREVIOUS);
                                 EXPECT_EQ(wizard.GetCurPage(), 0);
                                 EXPECT_TRUE(wizard.pageShown(0));
                                 EXPECT_FALSE(wizard.pageShown(1));
                                 journal.refuse[1] = false;
                                 wizard.key(VK_RETURN);
                             }),
              1);
    // First Enter: "0" and "1" are stored, then 2 refuses, giving "D01". Second Enter: "0" is
    // stored, then 1 refuses, giving "D010". Third Enter: "012" is stored, giving "D010012".
    EXPECT_EQ(wizard.GetData().driveName, u"D010012");
}

TEST_F(WizardFrame, TitlesFollowThePageShown) {
    WizardProbe wizard;
    wizard.runWith(data, [&] {
        const QImage first = wizard.titleArea();
        wizard.clickStep(1);
        const QImage none = wizard.titleArea();
        wizard.clickStep(2);
        const QImage third = wizard.titleArea();
        wizard.clickStep(0);
        // Going back to page 0 must paint exactly the same pixels as the first grab.
        EXPECT_TRUE(wizard.titleArea() == first);
        EXPECT_TRUE(first != none);
        EXPECT_TRUE(third != none);
        EXPECT_TRUE(first != third);
        // Without titles the area shows the background alone: no light text.
        bool light = false;
        // Looks for bright pixels in the left 400 columns of the titleless grab. Any gray value
        // above 200 counts as light text.
        for (int y = 0; y < none.height(); ++y)
            for (int x = 0; x < 400; ++x) light = light || qGray(none.pixel(x, y)) > 200;
        EXPECT_FALSE(light);
        wizard.EndDialog(IDCANCEL);
    });
}

TEST_F(WizardFrame, HelpOpensTheHelpAndTheRoundButtonsCarryTheirTips) {
    CString opened;
    // The help opener is swapped for one that records the path instead of opening it, and it is
    // reset after the run.
    application::setHelpOpener([&](const CString& path) {
        opened = path;
        return true;
    });
    WizardProbe wizard;
    wizard.runWith(data, [&] {
        press(wizard, CWizardBase::IDC_HELP);
        EXPECT_EQ(platform::gui::windowWidget(wizard.m_btnHelp)->toolTip(), QStringLiteral("Help"));
        EXPECT_EQ(platform::gui::windowWidget(wizard.m_btnClose)->toolTip(),
                  QStringLiteral("Close the wizard without saving the changes"));
        CRect window;
        wizard.GetWindowRect(&window);
        EXPECT_EQ(window.Width(), 600);
        EXPECT_EQ(window.Height(), 400);
        // A point 300 pixels in and 30 down from the window's top-left corner falls in the title
        // area. It must report HTCAPTION, so the window can be dragged from there.
        const LRESULT free = wizard.SendMessage(WM_NCHITTEST, 0, MAKELPARAM(window.left + 300, window.top + 30));
        EXPECT_EQ(free, HTCAPTION);
        wizard.EndDialog(IDCANCEL);
    });
    application::setHelpOpener({});
    EXPECT_NE(opened.Find(u"/English.html"), -1) << opened.toUtf8();
}

TEST_F(WizardFrame, TheExitEventLeavesTheWizardOpen) {
    WizardProbe wizard;
    EXPECT_EQ(wizard.runWith(data,
                             [&] {
                                 // Raises the host's exit flag and moves the manual clock 3 s
                                 // forward, so any timer-driven exit check gets its chance. The
                                 // wizard must still be visible afterwards, and only Escape ends
                                 // it.
                                 host.exitSignalled = true;
                                 clock.advance(3000);
                                 QCoreApplication::processEvents();
                                 EXPECT_TRUE(wizard.IsWindowVisible());
                                 wizard.key(VK_ESCAPE);
                             }),
              IDCANCEL);
}

}  // namespace
