// Dialogs from template tables: their items, modal loops and how they end,
// the dialog keyboard, data exchange, and dialogs served while other threads
// send to the UI thread.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMetaObject>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <functional>
#include <thread>

#include "WindowTestSupport.h"
#include "platform/messages/MessageBoxService.h"
#include "platform_gui/gdi/CDC.h"
#include "platform_gui/ui/CButton.h"
#include "platform_gui/ui/CDialog.h"
#include "platform_gui/ui/DialogTemplate.h"
#include "platform_gui/ui/QtUiDispatcher.h"
#include "platform_gui/ui/SystemMetrics.h"
#include "support/HeadlessDispatcher.h"

namespace {

using platform::gui::DialogItem;
using platform::gui::DialogTemplate;
using platform::gui::registerDialogTemplate;
using testsupport::RecordingWnd;

// Template ids, registered once by registerTemplates. Item rectangles are in dialog client pixels.
constexpr UINT kButtonDialog = 9001;   // OK, Cancel, a static and a plain window
constexpr UINT kDefaultDialog = 9002;  // a default push button (id 7) and Cancel
constexpr UINT kEmptyDialog = 9003;    // no items
constexpr UINT kBrokenDialog = 9004;   // an item of an unknown class
constexpr UINT kOwnerDrawDialog = 9005;
constexpr UINT kStaticDialog = 9006;  // statics of each alignment, with and without SS_NOTIFY

constexpr UINT kStaticId = 100;
constexpr UINT kPlainId = 101;
constexpr UINT kDrawnId = 102;
constexpr UINT kDefaultId = 7;

// The function-local static runs the registering lambda once per process, so every fixture's SetUp
// can call this without registering a template twice.
void registerTemplates() {
    static const bool done = [] {
        registerDialogTemplate(DialogTemplate{
            kButtonDialog,
            {300, 200},
            WS_POPUP,
            {DialogItem{IDOK, WC_BUTTON, {10, 160, 90, 184}, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, u"OK"},
             DialogItem{IDCANCEL, WC_BUTTON, {100, 160, 180, 184}, WS_VISIBLE | WS_TABSTOP, 0, u"Cancel"},
             DialogItem{kStaticId, WC_STATIC, {10, 10, 290, 30}, WS_VISIBLE | SS_LEFT, 0, u"Text"},
             DialogItem{kPlainId, AFX_WND_CLASS, {10, 40, 290, 150}, WS_VISIBLE | WS_TABSTOP, WS_EX_CLIENTEDGE, u""}}});
        registerDialogTemplate(DialogTemplate{
            kDefaultDialog,
            {200, 100},
            WS_POPUP,
            {DialogItem{IDCANCEL, WC_BUTTON, {10, 60, 90, 84}, WS_VISIBLE | WS_TABSTOP, 0, u"Cancel"},
             DialogItem{
                 kDefaultId, WC_BUTTON, {100, 60, 180, 84}, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, u"Go"}}});
        registerDialogTemplate(DialogTemplate{kEmptyDialog, {120, 80}, WS_POPUP, {}});
        // The first item can be made but the second names an unknown class, so creation fails
        // partway through the template.
        registerDialogTemplate(DialogTemplate{kBrokenDialog,
                                              {120, 80},
                                              WS_POPUP,
                                              {DialogItem{1, WC_BUTTON, {0, 0, 10, 10}, WS_VISIBLE, 0, u""},
                                               DialogItem{2, u"NoSuchClass", {0, 0, 10, 10}, WS_VISIBLE, 0, u""}}});
        registerDialogTemplate(DialogTemplate{
            kOwnerDrawDialog,
            {200, 100},
            WS_POPUP,
            {DialogItem{kDrawnId, WC_BUTTON, {20, 20, 100, 50}, WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, 0, u""}}});
        registerDialogTemplate(
            DialogTemplate{kStaticDialog,
                           {200, 120},
                           WS_POPUP,
                           {DialogItem{1, WC_STATIC, {0, 0, 100, 20}, WS_VISIBLE | SS_LEFT, 0, u"Wide text"},
                            DialogItem{2, WC_STATIC, {0, 30, 100, 50}, WS_VISIBLE | SS_CENTER, 0, u"Wide text"},
                            DialogItem{3, WC_STATIC, {0, 60, 100, 80}, WS_VISIBLE | SS_RIGHT, 0, u"Wide text"},
                            DialogItem{4, WC_STATIC, {0, 90, 100, 110}, WS_VISIBLE | SS_NOTIFY, 0, u"Click"}}});
        // The value only gives the static something to be initialised with.
        return true;
    }();
    (void)done;
}

// A dialog whose initialisation, data exchange and commands a test chooses
// and watches.
class TestDialog : public CDialog {
public:
    using CDialog::CDialog;
    // Runs after the base OnInitDialog, so the template's items already exist.
    std::function<void(TestDialog&)> onInit;  // after the default initialisation
    std::function<void(CDataExchange*)> exchange;
    // Each WM_COMMAND wParam, recorded before the base handles it, so notifications that end the
    // dialog are still seen.
    std::vector<WPARAM> commands;

    BOOL OnInitDialog() override {
        const BOOL result = CDialog::OnInitDialog();
        if (onInit) onInit(*this);
        return result;
    }
    void DoDataExchange(CDataExchange* pDX) override {
        if (exchange) exchange(pDX);
    }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        commands.push_back(wParam);
        return CDialog::OnCommand(wParam, lParam);
    }
};

// Runs `action` on the UI thread from its event loop (so inside the modal
// loop that is about to start).
void later(std::function<void()> action) {
    // Queued, so `action` runs only once an event loop runs again. Called from OnInitDialog, that
    // is inside the modal loop DoModal starts afterwards.
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(action), Qt::QueuedConnection);
}

// DoModal that a fault cannot hang: after 20 seconds the dialog ends with -2.
INT_PTR runModal(CDialog& dialog) {
    // The guard lives on this stack frame and dies when DoModal returns, so its timeout cannot
    // fire on a dialog that has already ended.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&dialog] { dialog.EndDialog(-2); });
    guard.start(20000);
    return dialog.DoModal();
}

// The press carries the typed character and the release carries none. Both are sent synchronously
// to the window's widget.
void sendKey(HWND window, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {}) {
    QWidget* widget = platform::gui::windowWidget(window);
    ASSERT_NE(widget, nullptr);
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QCoreApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QCoreApplication::sendEvent(widget, &release);
}

void sendMouse(HWND window, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QWidget* widget = platform::gui::windowWidget(window);
    ASSERT_NE(widget, nullptr);
    QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

// A separate release point lets a test press inside an item and release outside it.
void click(HWND window, QPoint at, QPoint releaseAt) {
    sendMouse(window, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    sendMouse(window, QEvent::MouseButtonRelease, releaseAt, Qt::LeftButton, Qt::NoButton);
}

// GetWindowRect gives screen coordinates. Mapping from the desktop (nullptr) into the dialog turns
// the RECT, taken as two POINTs, into dialog client coordinates.
RECT itemRect(HWND dialog, int id) {
    RECT r{};
    const HWND item = GetDlgItem(dialog, id);
    GetWindowRect(item, &r);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<LPPOINT>(&r), 2);
    return r;
}

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override { registerTemplates(); }
};

// Walking GW_CHILD and then GW_HWNDNEXT must meet the items in template order, each with its id,
// kind and rectangle, and then no further child.
TEST_F(DialogTest, TemplateItemsAreMadeWithTheirIdsKindsRectanglesAndOrder) {
    TestDialog dialog;
    ASSERT_TRUE(dialog.Create(kButtonDialog));
    const HWND d = dialog;
    struct Expected {
        int id;
        platform::gui::WindowKind kind;
        RECT rect;
    };
    const Expected expected[] = {{IDOK, platform::gui::WindowKind::Button, {10, 160, 90, 184}},
                                 {IDCANCEL, platform::gui::WindowKind::Button, {100, 160, 180, 184}},
                                 {kStaticId, platform::gui::WindowKind::Static, {10, 10, 290, 30}},
                                 {kPlainId, platform::gui::WindowKind::Plain, {10, 40, 290, 150}}};
    HWND child = GetWindow(d, GW_CHILD);
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.id);
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(GetDlgCtrlID(child), e.id);
        EXPECT_EQ(platform::gui::windowKind(child), e.kind);
        EXPECT_EQ(CRect(itemRect(d, e.id)), CRect(e.rect));
        child = GetWindow(child, GW_HWNDNEXT);
    }
    EXPECT_EQ(child, nullptr);
    CString text;
    dialog.GetDlgItem(kStaticId)->GetWindowText(text);
    EXPECT_EQ(text, CString(u"Text"));
    EXPECT_EQ(GetWindowLongW(GetDlgItem(d, kPlainId), GWL_EXSTYLE) & WS_EX_CLIENTEDGE, WS_EX_CLIENTEDGE);
    CRect client;
    dialog.GetClientRect(&client);
    // The client area is exactly the template's 300 x 200 size.
    EXPECT_EQ(client, CRect(0, 0, 300, 200));
    // Without WS_VISIBLE in its template a modeless dialog stays hidden.
    EXPECT_FALSE(dialog.IsWindowVisible());
}

// Id 8999 is never registered, so DoModal gives -1 and Create fails. The broken template fails
// before OnInitDialog runs and leaves no HWND behind.
TEST_F(DialogTest, UnknownTemplatesAndItemsThatCannotBeMadeFailWithoutLeavingAWindow) {
    TestDialog unknown(8999);
    EXPECT_EQ(unknown.DoModal(), -1);
    EXPECT_FALSE(unknown.Create(8999));
    TestDialog broken(kBrokenDialog);
    bool initialised = false;
    broken.onInit = [&](TestDialog&) { initialised = true; };
    EXPECT_EQ(broken.DoModal(), -1);
    EXPECT_FALSE(initialised);
    EXPECT_EQ(broken.m_hWnd, nullptr);
}

TEST_F(DialogTest, DoModalReturnsTheValueGivenToEndDialog) {
    RecordingWnd owner;
    ASSERT_TRUE(owner.createPopup(CRect(0, 0, 400, 300)));
    TestDialog dialog(kButtonDialog, &owner);
    bool shownInLoop = false;
    bool ownerDisabledInLoop = false;
    // The owner must be disabled and the dialog visible while the loop runs, and the owner must be
    // enabled again once DoModal has returned.
    dialog.onInit = [&](TestDialog& d) {
        later([&] {
            shownInLoop = d.IsWindowVisible();
            ownerDisabledInLoop = !owner.IsWindowEnabled();
            // The disabled owner takes no input meanwhile.
            click(owner, {5, 5}, {5, 5});
            d.EndDialog(42);
        });
    };
    EXPECT_EQ(runModal(dialog), 42);
    EXPECT_TRUE(shownInLoop);
    EXPECT_TRUE(ownerDisabledInLoop);
    EXPECT_TRUE(owner.only({WM_LBUTTONDOWN, WM_LBUTTONUP}).empty());
    EXPECT_TRUE(owner.IsWindowEnabled());
    EXPECT_EQ(dialog.m_hWnd, nullptr);

    // Ended while it initialises: no loop runs.
    TestDialog early(kEmptyDialog, &owner);
    // EndDialog is called before any loop has started, and DoModal still returns its value and
    // re-enables the owner.
    early.onInit = [](TestDialog& d) { d.EndDialog(3); };
    EXPECT_EQ(runModal(early), 3);
    EXPECT_TRUE(owner.IsWindowEnabled());
}

// Each action runs from inside the modal loop. The dialog must end with `result`, and the first
// WM_COMMAND it records must be `command`. Escape and either close give IDCANCEL's click, and
// Return without a default button gives IDOK's click.
TEST_F(DialogTest, KeysAndClosingEndTheDialog) {
    struct Case {
        const char* name;
        UINT templateId;
        std::function<void(HWND dialog)> action;
        INT_PTR result;
        WPARAM command;
    };
    const Case cases[] = {
        {"Escape", kButtonDialog, [](HWND d) { sendKey(d, Qt::Key_Escape, Qt::NoModifier, "\x1b"); }, IDCANCEL,
         MAKEWPARAM(IDCANCEL, BN_CLICKED)},
        {"Return without a default button", kButtonDialog,
         [](HWND d) { sendKey(d, Qt::Key_Return, Qt::NoModifier, "\r"); }, IDOK, MAKEWPARAM(IDOK, BN_CLICKED)},
        {"WM_CLOSE", kButtonDialog, [](HWND d) { SendMessageW(d, WM_CLOSE, 0, 0); }, IDCANCEL,
         MAKEWPARAM(IDCANCEL, BN_CLICKED)},
        {"the window manager's close", kButtonDialog, [](HWND d) { platform::gui::windowWidget(d)->close(); }, IDCANCEL,
         MAKEWPARAM(IDCANCEL, BN_CLICKED)},
        {"Return with a default button", kDefaultDialog,
         [](HWND d) {
             sendKey(d, Qt::Key_Return, Qt::NoModifier, "\r");
             // The click of id 7 does not end the dialog, so the case ends it with 77. What is
             // checked is that Return clicked the default button rather than IDOK.
             static_cast<CDialog*>(CWnd::FromHandlePermanent(d))->EndDialog(77);
         },
         77, MAKEWPARAM(kDefaultId, BN_CLICKED)},
    };
    RecordingWnd owner;
    ASSERT_TRUE(owner.createPopup(CRect(0, 0, 400, 300)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestDialog dialog(c.templateId, &owner);
        dialog.onInit = [&](TestDialog& d) {
            const HWND handle = d;
            // `handle` is copied and `c` is taken by reference. This holds because `cases`
            // outlives every loop.
            later([&c, handle] { c.action(handle); });
        };
        EXPECT_EQ(runModal(dialog), c.result);
        ASSERT_FALSE(dialog.commands.empty());
        EXPECT_EQ(dialog.commands.front(), c.command);
        EXPECT_TRUE(owner.IsWindowEnabled());
    }
}

// Trace: OK has the focus first. Tab moves to Cancel and then to the plain window, and another Tab
// wraps round to OK. Shift+Tab goes back to the plain window.
TEST_F(DialogTest, TabMovesTheFocusBetweenTabStopsInTemplateOrder) {
    TestDialog dialog(kButtonDialog);
    std::vector<int> focus;
    dialog.onInit = [&](TestDialog& d) {
        later([&] {
            const HWND h = d;
            // The first tab stop has the focus after initialisation.
            focus.push_back(GetDlgCtrlID(GetFocus()));
            sendKey(h, Qt::Key_Tab, Qt::NoModifier, "\t");
            focus.push_back(GetDlgCtrlID(GetFocus()));
            sendKey(h, Qt::Key_Tab, Qt::NoModifier, "\t");
            focus.push_back(GetDlgCtrlID(GetFocus()));
            sendKey(h, Qt::Key_Tab, Qt::NoModifier, "\t");
            focus.push_back(GetDlgCtrlID(GetFocus()));
            // Shift is pressed before the back-tab and released after it, as a real keyboard would
            // send them.
            QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
            QCoreApplication::sendEvent(platform::gui::windowWidget(h), &shift);
            sendKey(h, Qt::Key_Backtab, Qt::ShiftModifier, "\t");
            focus.push_back(GetDlgCtrlID(GetFocus()));
            QKeyEvent unshift(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier);
            QCoreApplication::sendEvent(platform::gui::windowWidget(h), &unshift);
            d.EndDialog(1);
        });
    };
    EXPECT_EQ(runModal(dialog), 1);
    // The static is no tab stop; the order wraps around.
    EXPECT_EQ(focus, (std::vector<int>{IDOK, IDCANCEL, static_cast<int>(kPlainId), IDOK, static_cast<int>(kPlainId)}));
    // Moving the focus sends no WM_COMMAND.
    EXPECT_TRUE(dialog.commands.empty());
}

TEST_F(DialogTest, NestedModalDialogsEndInnerFirstAndEnableTheirOwnersAgain) {
    RecordingWnd owner;
    ASSERT_TRUE(owner.createPopup(CRect(0, 0, 400, 300)));
    TestDialog outer(kButtonDialog, &owner);
    std::vector<INT_PTR> returns;
    bool outerDisabledInInner = false;
    bool ownerDisabledInInner = false;
    outer.onInit = [&](TestDialog& o) {
        later([&] {
            // The inner dialog is owned by the outer one, so the outer is disabled while the inner
            // runs.
            TestDialog inner(kEmptyDialog, &o);
            inner.onInit = [&](TestDialog& i) {
                later([&] {
                    outerDisabledInInner = !o.IsWindowEnabled();
                    ownerDisabledInInner = !owner.IsWindowEnabled();
                    // The outer loop cannot end before the inner one.
                    o.EndDialog(5);
                    i.EndDialog(6);
                });
            };
            returns.push_back(runModal(inner));
            // The outer dialog is enabled again as soon as the inner DoModal returns.
            EXPECT_TRUE(o.IsWindowEnabled());
        });
    };
    returns.push_back(runModal(outer));
    // The outer EndDialog(5) was asked for first, but the inner returns 6 before the outer returns
    // 5.
    EXPECT_EQ(returns, (std::vector<INT_PTR>{6, 5}));
    EXPECT_TRUE(outerDisabledInInner);
    EXPECT_TRUE(ownerDisabledInInner);
    EXPECT_TRUE(owner.IsWindowEnabled());
}

TEST_F(DialogTest, DestroyingTheOwnerEndsTheDialogWithCancel) {
    auto owner = std::make_unique<RecordingWnd>();
    ASSERT_TRUE(owner->createPopup(CRect(0, 0, 400, 300)));
    TestDialog dialog(kButtonDialog, owner.get());
    // The owner's window is destroyed from inside the loop, which ends the dialog with IDCANCEL
    // and destroys its window.
    dialog.onInit = [&](TestDialog&) { later([&] { owner->DestroyWindow(); }); };
    EXPECT_EQ(runModal(dialog), IDCANCEL);
    EXPECT_EQ(dialog.m_hWnd, nullptr);
}

// Counts its attachments and records the messages it gets.
class CountingWnd : public RecordingWnd {
public:
    // Counts PreSubclassWindow calls, that is, how many times a window was attached.
    int subclassed = 0;

protected:
    void PreSubclassWindow() override { ++subclassed; }
};

// The exchange runs with FALSE when the dialog initialises and with TRUE on OnOK. DDX_Control
// attaches the static only once, messages sent to it reach `label`, and `label` is detached once
// the dialog has gone.
TEST_F(DialogTest, DataExchangeSubclassesItemsOnceAndRoutesTheirMessagesToTheObject) {
    TestDialog dialog(kButtonDialog);
    CountingWnd label;
    std::vector<BOOL> directions;
    dialog.exchange = [&](CDataExchange* pDX) {
        directions.push_back(pDX->m_bSaveAndValidate);
        DDX_Control(pDX, kStaticId, label);
    };
    dialog.onInit = [&](TestDialog& d) {
        later([&] {
            EXPECT_EQ(CWnd::FromHandlePermanent(GetDlgItem(d, kStaticId)), &label);
            SendMessageW(GetDlgItem(d, kStaticId), WM_USER + 3, 0, 0);
            d.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);  // OnOK saves the items
        });
    };
    EXPECT_EQ(runModal(dialog), IDOK);
    EXPECT_EQ(directions, (std::vector<BOOL>{FALSE, TRUE}));
    EXPECT_EQ(label.subclassed, 1);
    EXPECT_EQ(label.only({WM_USER + 3}).size(), 1u);
    EXPECT_EQ(label.m_hWnd, nullptr);
}

// Once `first` holds the plain window, a second object, a second attach of the same object and an
// id not in the template are all refused. Only `first` hears the item's messages.
TEST_F(DialogTest, SubclassDlgItemRunsPreSubclassWindowOnceAndRefusesASecondObject) {
    TestDialog dialog;
    ASSERT_TRUE(dialog.Create(kButtonDialog));
    CountingWnd first, second;
    EXPECT_TRUE(first.SubclassDlgItem(kPlainId, &dialog));
    EXPECT_FALSE(second.SubclassDlgItem(kPlainId, &dialog));
    EXPECT_FALSE(first.SubclassDlgItem(kPlainId, &dialog));
    EXPECT_FALSE(second.SubclassDlgItem(999, &dialog));
    EXPECT_EQ(first.subclassed, 1);
    dialog.GetDlgItem(kPlainId)->SendMessage(WM_USER + 4);
    EXPECT_EQ(first.only({WM_USER + 4}).size(), 1u);
    EXPECT_TRUE(second.messages.empty());
}

// Id 4321 is not in the template, so the initial exchange fails. DoModal then gives -1 and nothing
// is attached.
TEST_F(DialogTest, AFailedDataExchangeEndsTheModalDialogWithMinusOne) {
    TestDialog dialog(kButtonDialog);
    CountingWnd missing;
    dialog.exchange = [&](CDataExchange* pDX) { DDX_Control(pDX, 4321, missing); };
    EXPECT_EQ(runModal(dialog), -1);
    EXPECT_EQ(missing.subclassed, 0);
}

// An owner-drawn button that records what it is asked to draw.
class DrawnButton : public CButton {
public:
    // Copies of each request. Their hDC is only meant for use during that DrawItem call.
    std::vector<DRAWITEMSTRUCT> draws;
    void DrawItem(LPDRAWITEMSTRUCT item) override {
        draws.push_back(*item);
        CDC dc;
        // Attach and Detach wrap the borrowed DC without taking it over, so the CDC does not
        // release it when it dies.
        dc.Attach(item->hDC);
        // The fill is red when selected and blue otherwise, so the test can read the drawn state
        // back from the pixels.
        dc.FillSolidRect(&item->rcItem, (item->itemState & ODS_SELECTED) ? RGB(200, 0, 0) : RGB(0, 0, 200));
        dc.Detach();
    }
};

TEST_F(DialogTest, OwnerDrawnButtonDrawsThroughDrawItemAndClicksOnRelease) {
    TestDialog dialog;
    DrawnButton button;
    dialog.exchange = [&](CDataExchange* pDX) { DDX_Control(pDX, kDrawnId, button); };
    ASSERT_TRUE(dialog.Create(kOwnerDrawDialog));
    dialog.ShowWindow(SW_SHOW);
    const HWND b = button;
    ASSERT_NE(b, nullptr);
    // UpdateWindow runs the pending paint now, so DrawItem has been called before the checks.
    button.UpdateWindow();
    ASSERT_FALSE(button.draws.empty());
    const DRAWITEMSTRUCT first = button.draws.back();
    EXPECT_EQ(first.CtlType, ODT_BUTTON);
    EXPECT_EQ(first.CtlID, kDrawnId);
    EXPECT_EQ(first.hwndItem, b);
    EXPECT_NE(first.hDC, nullptr);
    // rcItem is in button client coordinates: 100 - 20 by 50 - 20 gives 80 x 30.
    EXPECT_EQ(CRect(first.rcItem), CRect(0, 0, 80, 30));
    EXPECT_EQ(first.itemState & ODS_SELECTED, 0u);

    // Pressed: drawn selected (and focused) at once; released inside: one click.
    sendMouse(b, QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(button.draws.back().itemState & (ODS_SELECTED | ODS_FOCUS), ODS_SELECTED | ODS_FOCUS);
    const HDC dc = GetDC(b);
    EXPECT_EQ(GetPixel(dc, 5, 5), RGB(200, 0, 0));
    ReleaseDC(b, dc);
    EXPECT_TRUE(dialog.commands.empty());
    sendMouse(b, QEvent::MouseButtonRelease, {12, 12}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(button.draws.back().itemState & ODS_SELECTED, 0u);
    EXPECT_EQ(dialog.commands, (std::vector<WPARAM>{MAKEWPARAM(kDrawnId, BN_CLICKED)}));

    // Released outside after the press: no click. Space: a click.
    click(b, {10, 10}, {200, 10});
    EXPECT_EQ(dialog.commands.size(), 1u);
    sendKey(b, Qt::Key_Space, Qt::NoModifier, " ");
    EXPECT_EQ(dialog.commands.size(), 2u);

    // Disabled: drawn so.
    button.EnableWindow(FALSE);
    button.UpdateWindow();
    EXPECT_EQ(button.draws.back().itemState & ODS_DISABLED, ODS_DISABLED);
}

TEST_F(DialogTest, StaticsAlignTheirTextAndNotifyClicksOnlyWithSsNotify) {
    TestDialog dialog;
    ASSERT_TRUE(dialog.Create(kStaticDialog));
    dialog.ShowWindow(SW_SHOW);
    // The text's leftmost and rightmost dark columns.
    const auto textSpan = [&](int id) {
        const HWND item = GetDlgItem(dialog, id);
        UpdateWindow(item);
        const HDC dc = GetDC(item);
        int first = -1, last = -1;
        for (int x = 0; x < 100; ++x) {
            for (int y = 0; y < 20; ++y) {
                if (GetPixel(dc, x, y) != GetSysColor(COLOR_BTNFACE)) {
                    if (first < 0) first = x;
                    last = x;
                }
            }
        }
        // The top-right corner stays background, so the text does not fill the whole item.
        EXPECT_EQ(GetPixel(dc, 99, 0), GetSysColor(COLOR_BTNFACE));
        ReleaseDC(item, dc);
        return std::pair{first, last};
    };
    const auto [leftFirst, leftLast] = textSpan(1);
    const auto [centerFirst, centerLast] = textSpan(2);
    const auto [rightFirst, rightLast] = textSpan(3);
    ASSERT_GE(leftFirst, 0);
    // Left-aligned text starts within 3 pixels of the left edge and right-aligned text ends past
    // column 96. Centred text has margins equal within 2, and all the spans have the same width
    // within 1.
    EXPECT_LT(leftFirst, 3);
    EXPECT_GT(rightLast, 96);
    EXPECT_NEAR(centerFirst, 99 - centerLast, 2);
    EXPECT_NEAR(leftLast - leftFirst, rightLast - rightFirst, 1);

    // Static 1 lacks SS_NOTIFY and sends nothing. Static 4 has it and sends STN_CLICKED.
    click(GetDlgItem(dialog, 1), {5, 5}, {5, 5});
    EXPECT_TRUE(dialog.commands.empty());
    click(GetDlgItem(dialog, 4), {5, 5}, {5, 5});
    EXPECT_EQ(dialog.commands, (std::vector<WPARAM>{MAKEWPARAM(4, STN_CLICKED)}));
}

// Workers send to the UI thread while it sits in a modal dialog's loop: every
// send is served there, and the last worker ends the dialog through a send.
TEST(DialogConcurrency, WorkerSendsAreServedWhileAModalDialogRuns) {
    // No fixture runs here, so the templates are registered directly.
    registerTemplates();
    platform::gui::QtUiDispatcher dispatcher;
    testsupport::ScopedUiDispatcher installed(dispatcher);
    const std::thread::id ui = std::this_thread::get_id();
    // A plain int, because it is only incremented after the check that the code is on the UI
    // thread.
    int servedOnUi = 0;
    constexpr int kWorkers = 4;
    constexpr int kSends = 200;
    std::atomic<int> failures{0};
    std::atomic<int> finished{0};
    std::vector<std::thread> workers;
    TestDialog dialog(kButtonDialog);
    // The workers start while the dialog initialises, so their sends run up against the modal
    // loop. Each sendSync blocks until the UI thread has served it.
    dialog.onInit = [&](TestDialog& d) {
        const HWND handle = d;
        for (int w = 0; w < kWorkers; ++w) {
            workers.emplace_back([&, handle] {
                for (int i = 0; i < kSends; ++i) {
                    const bool sent = dispatcher.sendSync([&] {
                        if (std::this_thread::get_id() == ui) ++servedOnUi;
                    });
                    if (!sent) ++failures;
                }
                // The atomic increment lets exactly one worker see the count reach kWorkers, and
                // that worker ends the dialog.
                if (++finished == kWorkers) SendMessageW(handle, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            });
        }
    };
    const INT_PTR result = runModal(dialog);
    dispatcher.close();
    for (std::thread& worker : workers) worker.join();
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(failures, 0);
    // Every one of the 4 x 200 sends must have run on the UI thread.
    EXPECT_EQ(servedOnUi, kWorkers * kSends);
}

}  // namespace
