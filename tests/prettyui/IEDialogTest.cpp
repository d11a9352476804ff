// The HTML viewer dialog: a blank page without a URL, its two ways out and
// the OK button's place.
#include "prettyui/dialogs/IEDialog.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QMouseEvent>
#include <QTextBrowser>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "platform_gui/gdi/DictionaryFonts.h"
#include "support/ManualTimerClock.h"
#include "support/TestEnvironment.h"
#include "support/TestToolkitHost.h"
#include "xml/LangDictionary.h"

namespace {

class IEDialogProbe : public dialogs::IEDialog {
public:
    using IEDialog::m_Browser;
    using IEDialog::m_BtnOk;

    QString text() const {
        return platform::gui::windowWidget(m_Browser)->findChild<QTextBrowser*>()->toPlainText().trimmed();
    }
    CRect childRect(const CWnd& child) const {
        CRect rect;
        child.GetWindowRect(&rect);
        ScreenToClient(&rect);
        return rect;
    }
};

// Runs `action` inside the modal loop about to start.
void later(std::function<void()> action) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(action), Qt::QueuedConnection);
}

// DoModal that a fault cannot hang: after 20 seconds the dialog ends with -2.
INT_PTR runModal(CDialog& dialog) {
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&dialog] { dialog.EndDialog(-2); });
    guard.start(20000);
    return dialog.DoModal();
}

void clickAt(const CWnd& window, CPoint client) {
    window.ClientToScreen(&client);
    QWidget* widget = platform::gui::windowWidget(window);
    const QPointF screen(client.x, client.y);
    const QPointF local(widget->mapFromGlobal(screen.toPoint()));
    QMouseEvent press(QEvent::MouseButtonPress, local, screen, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, screen, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &release);
}

// The dictionary and fonts the dialog draws with.
class Dictionary {
public:
    Dictionary() {
        platform::gui::installDictionaryFonts();
        folder.write("brimvel.xml", R"(<?xml version="1.0" encoding="UTF-8"?>
<Dictionary DefaultLangName="English">
  <Language LangName="English" CodePage="1252" PageIsMandatory="0">
    <Message Name="OkButton" Content="Fine"/>
  </Language>
</Dictionary>
)");
        CLangDictionary::Create(folder.at("brimvel.xml"));
        CLangDictionary::Instance().LoadLanguage();
    }
    ~Dictionary() { CLangDictionary::Destroy(); }

private:
    testsupport::TempTree folder;
};

class IEDialogTest : public ::testing::Test {
protected:
    Dictionary dictionary;
    testsupport::ManualTimerClock clock;
    testsupport::TestToolkitHost host;
};

TEST_F(IEDialogTest, EmptyUrlShowsABlankPageAndOkEndsWithIdok) {
    IEDialogProbe dialog;
    later([&] {
        QCoreApplication::processEvents();
        EXPECT_TRUE(dialog.text().isEmpty());
        const CRect button = dialog.childRect(dialog.m_BtnOk);
        EXPECT_EQ(button.top, 404);
        EXPECT_EQ(button.left, 639 / 2 - button.Width() / 2);
        CString text;
        dialog.m_BtnOk.GetWindowText(text);
        EXPECT_EQ(text, u"Fine");
        clickAt(dialog.m_BtnOk, CPoint(button.Width() / 2, button.Height() / 2));
    });
    EXPECT_EQ(runModal(dialog), IDOK);
}

TEST_F(IEDialogTest, CloseBoxEndsWithIdcancel) {
    IEDialogProbe dialog;
    later([&] { clickAt(dialog, CPoint(627, 65)); });
    EXPECT_EQ(runModal(dialog), IDCANCEL);
}

}  // namespace
