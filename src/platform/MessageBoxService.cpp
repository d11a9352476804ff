/*
 * Routes message boxes to the installed service or to a non-interactive answer. A script of
 * expected boxes, read once from the environment, is consumed front to back as boxes arrive. A box
 * that does not match the next line, or arrives after the script is used up, gets the standard
 * answer from nonInteractiveAnswer. Every answer given without a user is printed to stderr with
 * the caption and text.
 */
#include "MessageBoxService.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <mutex>
#include <optional>

namespace platform {
namespace {

std::atomic<MessageBoxService*> installed{nullptr};

struct ScriptLine {
    CString match;
    int result;
};

std::optional<int> resultFromName(const CString& name) {
    static const std::pair<const char16_t*, int> names[] = {
        {u"OK", IDOK},         {u"Cancel", IDCANCEL}, {u"Abort", IDABORT},       {u"Retry", IDRETRY},
        {u"Ignore", IDIGNORE}, {u"Yes", IDYES},       {u"No", IDNO},             {u"TryAgain", IDTRYAGAIN},
        {u"Continue", IDCONTINUE}};
    for (const auto& [text, id] : names)
        if (name.CompareNoCase(text) == 0) return id;
    // Anything that is not a button name must be a whole decimal number: "6" gives 6, while "6x"
    // and "" give nothing.
    const std::string digits = name.toUtf8();
    char* end = nullptr;
    const long value = std::strtol(digits.c_str(), &end, 10);
    if (!digits.empty() && end && *end == '\0') return static_cast<int>(value);
    return std::nullopt;
}

// The expected boxes of BRIMVEL_MSGBOX_SCRIPT, read on first use.
class Script {
public:
    Script() {
        const char* path = std::getenv("BRIMVEL_MSGBOX_SCRIPT");
        if (!path || !*path) return;
        present_ = true;
        std::ifstream in(path);
        if (!in) std::fprintf(stderr, "brimvel: message box script %s cannot be read\n", path);
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            const CString text = CString::fromUtf8(line);
            // The last "=" splits the line, so a key or text may itself contain "="; a line with
            // no "=", or one that starts with it, is skipped.
            const int eq = text.ReverseFind(u'=');
            if (eq <= 0) continue;
            if (const auto result = resultFromName(text.Mid(eq + 1).Trim())) lines_.push_back({text.Left(eq), *result});
            else std::fprintf(stderr, "brimvel: message box script line not understood: %s\n", line.c_str());
        }
    }

    bool present() const { return present_; }

    std::optional<int> answer(const MessageBoxRequest& request) {
        std::lock_guard lock(mutex_);
        if (lines_.empty()) return std::nullopt;
        const ScriptLine& next = lines_.front();
        // Only the front line is compared, against the shown text or a non-empty key. A box that
        // does not match leaves the script where it is.
        if (next.match != request.text && (request.key.IsEmpty() || next.match != request.key)) return std::nullopt;
        const int result = next.result;
        lines_.pop_front();
        return result;
    }

private:
    bool present_ = false;
    std::mutex mutex_;
    std::deque<ScriptLine> lines_;
};

Script& script() {
    static Script instance;
    return instance;
}

bool nonInteractiveRun() {
    const char* flag = std::getenv("BRIMVEL_NONINTERACTIVE");
    // A script makes the run non-interactive even when its file could not be read.
    return (flag && std::string_view(flag) == "1") || script().present();
}

}  // namespace

void setMessageBoxService(MessageBoxService* service) { installed.store(service); }

int nonInteractiveAnswer(const MessageBoxRequest& request) {
    if (request.nonInteractiveAnswer != 0) return request.nonInteractiveAnswer;
    if (!request.customButtons.empty()) return request.customButtons.back();
    // Icon and modality bits are masked off: MB_YESNO | MB_ICONQUESTION (0x24) becomes 0x4 and
    // answers IDNO. Sets not listed here, such as MB_YESNOCANCEL, answer IDCANCEL.
    switch (request.type & MB_TYPEMASK) {
        case MB_OK: return IDOK;
        case MB_YESNO: return IDNO;
        case MB_ABORTRETRYIGNORE: return IDIGNORE;
        default: return IDCANCEL;
    }
}

int showMessageBox(const MessageBoxRequest& request) {
    MessageBoxService* service = installed.load();
    if (service && !nonInteractiveRun()) return service->show(request);
    const int answer = script().answer(request).value_or(nonInteractiveAnswer(request));
    std::fprintf(stderr, "brimvel: message box answered %d without a user: [%s] %s\n", answer,
                 request.caption.toUtf8().c_str(), request.text.toUtf8().c_str());
    return answer;
}

}  // namespace platform
