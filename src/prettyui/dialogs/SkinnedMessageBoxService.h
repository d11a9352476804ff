#pragma once
// The message-box service of the skinned UI, installed with
// platform::setMessageBoxService by the application and by tests. A request
// with a style word is the program's own box: it runs as a CMsg on the UI
// thread, also when asked from another thread, which then waits for the
// answer. A request without one (the assertion box, the unknown-error box,
// notices of the profile save) is a plain Qt message box, so an assertion
// raised inside a CMsg never asks for another CMsg.
#include "platform/messages/MessageBoxService.h"

namespace dialogs {

class SkinnedMessageBoxService : public platform::MessageBoxService {
public:
    // Off the UI thread through the UI dispatcher; without one, or once it
    // is closed, the box gets the answer without a user.
    int show(const platform::MessageBoxRequest& request) override;
};

}  // namespace dialogs
