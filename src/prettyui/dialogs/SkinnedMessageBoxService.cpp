/*
 * Routes message-box requests. While the exit is signalled, show returns the answer given without
 * a user. On the Qt application's thread it shows the box directly; from any other thread it runs
 * it synchronously through the UI dispatcher, falling back to the no-user answer when there is no
 * dispatcher or the send fails. A request with a nonzero style becomes a skinned CMsg rebuilt from
 * the request. One with style 0 becomes a plain QMessageBox whose buttons are paired with
 * Win32-style result ids.
 */
#include "prettyui/dialogs/SkinnedMessageBoxService.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <string>
#include <utility>
#include <vector>

#include "platform/messages/UiDispatcher.h"
#include "platform_gui/ui/HostWidget.h"
#include "prettyui/ToolkitHost.h"
#include "prettyui/dialogs/MsgBox.h"
#include "xml/LangDictionary.h"

namespace dialogs {

namespace {

bool onUiThread() {
    const QCoreApplication* application = QCoreApplication::instance();
    // Without an application object there is no UI thread, so every request then takes the
    // dispatcher path.
    return application && QThread::currentThread() == application->thread();
}

QString qt(const CString& text) {
    return QString::fromUtf16(text.GetString(), text.GetLength());
}

// The request's window, else the active top-level window of the program.
HWND ownerOf(const platform::MessageBoxRequest& request) {
    // An owner that was given but is no longer a window yields null rather than the active window,
    // so the box then has no owner.
    if (request.owner) return ::IsWindow(request.owner) ? request.owner : nullptr;
    // The cast yields null both when there is no active window and when it is not a HostWidget.
    const auto* active = dynamic_cast<const platform::gui::HostWidget*>(QApplication::activeWindow());
    return active ? active->window() : nullptr;
}

int showSkinned(const platform::MessageBoxRequest& request) {
    CMsg box(CWnd::FromHandle(ownerOf(request)));
    box.SetParams(MsgParamsFor(request));
    box.SetCloseOnDeviceArrival(request.closeOnDeviceArrival);
    const INT_PTR result = box.DoModal();
    // A box that could not be made still leaves a defined answer.
    if (result < 0) return platform::answerWithoutUser(request);
    // A request to close the program ended it: the careful answer, so that
    // a run that asked stops rather than takes the closing for a choice.
    if (PrettyUI::isApplicationExitSignalled()) return platform::nonInteractiveAnswer(request);
    return static_cast<int>(result);
}

using Buttons = std::vector<std::pair<QAbstractButton*, int>>;

void addStandardButtons(QMessageBox& box, UINT type, Buttons& buttons) {
    const auto add = [&](QMessageBox::StandardButton button, int id) {
        buttons.emplace_back(box.addButton(button), id);
    };
    // MB_OK, which is 0, and any type not listed here fall through to a single OK button.
    switch (type & MB_TYPEMASK) {
        case MB_OKCANCEL:
            add(QMessageBox::Ok, IDOK);
            add(QMessageBox::Cancel, IDCANCEL);
            break;
        case MB_ABORTRETRYIGNORE:
            add(QMessageBox::Abort, IDABORT);
            add(QMessageBox::Retry, IDRETRY);
            add(QMessageBox::Ignore, IDIGNORE);
            break;
        case MB_YESNOCANCEL:
            add(QMessageBox::Yes, IDYES);
            add(QMessageBox::No, IDNO);
            add(QMessageBox::Cancel, IDCANCEL);
            break;
        case MB_YESNO:
            add(QMessageBox::Yes, IDYES);
            add(QMessageBox::No, IDNO);
            break;
        case MB_RETRYCANCEL:
            add(QMessageBox::Retry, IDRETRY);
            add(QMessageBox::Cancel, IDCANCEL);
            break;
        case MB_CANCELTRYCONTINUE:
            add(QMessageBox::Cancel, IDCANCEL);
            // Both buttons take AcceptRole; the result comes from their pairing with IDTRYAGAIN
            // and IDCONTINUE, not from the role.
            buttons.emplace_back(box.addButton(QStringLiteral("Try Again"), QMessageBox::AcceptRole), IDTRYAGAIN);
            buttons.emplace_back(box.addButton(QStringLiteral("Continue"), QMessageBox::AcceptRole), IDCONTINUE);
            break;
        default:
            add(QMessageBox::Ok, IDOK);
            break;
    }
}

// Captioned by the custom captions (translated when keys), else by the result.
void addCustomButtons(QMessageBox& box, const platform::MessageBoxRequest& request, Buttons& buttons) {
    for (size_t i = 0; i < request.customButtons.size(); ++i) {
        // The number stands as the caption unless a non-empty caption exists at the same index:
        // for example, a custom button 6 with no caption shows "6".
        CString caption = CString::fromUtf8(std::to_string(request.customButtons[i]));
        if (i < request.customCaptions.size() && !request.customCaptions[i].IsEmpty()) {
            caption = request.customCaptionIsKey[i] ? CLangDictionary::Translate(request.customCaptions[i])
                                                    : request.customCaptions[i];
        }
        buttons.emplace_back(box.addButton(qt(caption), QMessageBox::AcceptRole), request.customButtons[i]);
    }
}

QMessageBox::Icon iconOf(UINT type) {
    // Only the icon bits are tested: 0x10 (MB_ICONHAND) gives Critical, while a value such as 0x50
    // matches no case and shows no icon.
    switch (type & 0xF0) {
        case MB_ICONHAND:
            return QMessageBox::Critical;
        case MB_ICONQUESTION:
            return QMessageBox::Question;
        case MB_ICONEXCLAMATION:
            return QMessageBox::Warning;
        case MB_ICONASTERISK:
            return QMessageBox::Information;
        default:
            return QMessageBox::NoIcon;
    }
}

int showPlain(const platform::MessageBoxRequest& request) {
    QMessageBox box(iconOf(request.type), qt(request.caption), qt(request.text));
    // Plain text keeps any markup in the message visible as typed instead of rendering it.
    box.setTextFormat(Qt::PlainText);
    Buttons buttons;
    if (request.customButtons.empty()) {
        addStandardButtons(box, request.type, buttons);
    } else {
        addCustomButtons(box, request, buttons);
    }
    // Only buttons paired with IDCANCEL become the Escape button; if several are, the last one set
    // wins.
    for (const auto& [button, id] : buttons)
        if (id == IDCANCEL) box.setEscapeButton(button);
    const int outcome = box.exec();
    // The value exec returns is not the id, so the clicked button is looked up in the pairs to
    // find its result.
    for (const auto& [button, id] : buttons)
        if (button == box.clickedButton()) return id;
    // Accepted without a button (by the window system or a test): the first
    // button; closed any other way: the careful answer.
    if (outcome == QDialog::Accepted && !buttons.empty()) return buttons.front().second;
    return platform::nonInteractiveAnswer(request);
}

int showHere(const platform::MessageBoxRequest& request) {
    // Style carries the skinned flags that MessageBoxRequestFor copies in. A request with style 0,
    // including one from a MsgParams with flags 0, gets the plain box, which reads its buttons
    // from type.
    return request.style != 0 ? showSkinned(request) : showPlain(request);
}

}  // namespace

int SkinnedMessageBoxService::show(const platform::MessageBoxRequest& request) {
    // While the program closes nobody is asked any more.
    if (PrettyUI::isApplicationExitSignalled()) return platform::answerWithoutUser(request);
    if (onUiThread()) return showHere(request);
    int answer = 0;
    platform::UiDispatcher* dispatcher = platform::uiDispatcher();
    // The lambda writes answer by reference, which holds only because sendSync waits for it to run
    // on the UI thread. A missing dispatcher or a failed send leaves the no-user answer.
    if (dispatcher && dispatcher->sendSync([&] { answer = showHere(request); })) return answer;
    return platform::answerWithoutUser(request);
}

}  // namespace dialogs
