#pragma once
// A window object for tests: it records the messages it gets and runs the
// handlers a test gives it, and picking recorded notifications by code.
#include <algorithm>
#include <functional>
#include <initializer_list>
#include <map>
#include <vector>

#include "platform_gui/ui/CWnd.h"

namespace testsupport {

class RecordingWnd : public CWnd {
public:
    // A handler returns true when it handled the message (its result in
    // `result`); false leaves it to the default processing.
    using Handler = std::function<bool(WPARAM, LPARAM, LRESULT& result)>;

    std::vector<UINT> messages;
    std::map<UINT, Handler> handlers;
    std::function<bool(UINT, WPARAM, LPARAM, LRESULT&)> childNotify;
    std::function<bool(const MSG&)> preTranslate;
    int commands = 0;
    int notifies = 0;

    // The recorded messages among `wanted`, in order.
    std::vector<UINT> only(std::initializer_list<UINT> wanted) const {
        std::vector<UINT> result;
        for (const UINT m : messages) {
            if (std::find(wanted.begin(), wanted.end(), m) != wanted.end()) result.push_back(m);
        }
        return result;
    }

    BOOL createChild(CWnd& parent, const RECT& rect, UINT id, DWORD style = WS_CHILD | WS_VISIBLE,
                     LPCWSTR className = nullptr) {
        return Create(className, u"", style, rect, &parent, id);
    }
    BOOL createPopup(const RECT& rect, DWORD style = WS_POPUP | WS_VISIBLE, LPCWSTR className = nullptr) {
        return CreateEx(0, className, u"", style, rect, nullptr, 0);
    }

    BOOL PreTranslateMessage(MSG* msg) override { return preTranslate && preTranslate(*msg); }

protected:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
        messages.push_back(message);
        if (const auto it = handlers.find(message); it != handlers.end()) {
            LRESULT r = 0;
            if (it->second(wParam, lParam, r)) {
                *result = r;
                return TRUE;
            }
        }
        return CWnd::OnWndMsg(message, wParam, lParam, result);
    }
    BOOL OnCommand(WPARAM, LPARAM) override {
        ++commands;
        return TRUE;
    }
    BOOL OnNotify(WPARAM, LPARAM, LRESULT* result) override {
        ++notifies;
        *result = 0;
        return TRUE;
    }
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
        LRESULT r = 0;
        if (childNotify && childNotify(message, wParam, lParam, r)) {
            *result = r;
            return TRUE;
        }
        return CWnd::OnChildNotify(message, wParam, lParam, result);
    }
};

// The notices whose code is one of `codes`, in the order they came.
template <class Notice>
std::vector<Notice> withCodes(const std::vector<Notice>& notices, std::initializer_list<UINT> codes) {
    std::vector<Notice> result;
    for (const Notice& n : notices) {
        if (std::find(codes.begin(), codes.end(), n.code) != codes.end()) result.push_back(n);
    }
    return result;
}

}  // namespace testsupport
