/*
 * Routes each box either to the installed service or to an answer given without a user, and reads
 * the optional script that supplies those answers. showMessageBox goes to the service only when
 * one is installed and the run is interactive; otherwise answerWithoutUser asks the current Script
 * for its next line and falls back to nonInteractiveAnswer. A Script is parsed once per path named
 * by the environment variable, and its lines are consumed front to back under its own mutex, so
 * each line answers at most one box. A line keeps its result as text until a box arrives, because
 * one button name can stand for different numbers in system boxes and in the program's own boxes.
 */
#include "platform/messages/MessageBoxService.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>

namespace platform {
namespace {

// Atomic so that installing and showing can happen on different threads without a lock; the
// service is not owned.
std::atomic<MessageBoxService*> installed{nullptr};

struct ScriptLine {
    CString match;
    CString result;  // a number or a button name, resolved for the box it answers
};

// The empty check matters because strtol parses "" as 0 with `end` at the terminator. Trailing
// characters are refused: "7x" gives nothing.
std::optional<int> number(const CString& text) {
    const std::string digits = text.toUtf8();
    char* end = nullptr;
    const long value = std::strtol(digits.c_str(), &end, 10);
    if (!digits.empty() && end && *end == '\0') return static_cast<int>(value);
    return std::nullopt;
}

// A case-insensitive linear search where the first matching name wins, so "ok" finds "OK".
std::optional<int> lookUp(const CString& name, std::initializer_list<std::pair<const char16_t*, int>> names) {
    for (const auto& [text, id] : names)
        if (name.CompareNoCase(text) == 0) return id;
    return std::nullopt;
}

std::optional<int> systemResult(const CString& name) {
    return lookUp(name, {{u"OK", IDOK},
                         {u"Cancel", IDCANCEL},
                         {u"Abort", IDABORT},
                         {u"Retry", IDRETRY},
                         {u"Ignore", IDIGNORE},
                         {u"Yes", IDYES},
                         {u"No", IDNO},
                         {u"TryAgain", IDTRYAGAIN},
                         {u"Continue", IDCONTINUE}});
}

// Names share values because the program's box numbers its buttons by position: Yes, OK, Retry and
// Overwrite are all the first button, so "Yes" against an OK-only box still gives 1.
std::optional<int> ownBoxResult(const CString& name) {
    return lookUp(name, {{u"OK", MSG_RESULT_FIRST},
                         {u"Yes", MSG_RESULT_FIRST},
                         {u"Retry", MSG_RESULT_FIRST},
                         {u"Overwrite", MSG_RESULT_FIRST},
                         {u"Cancel", MSG_RESULT_SECOND},
                         {u"No", MSG_RESULT_SECOND},
                         {u"Skip", MSG_RESULT_SECOND},
                         {u"Abort", MSG_RESULT_THIRD},
                         {u"SkipAll", MSG_RESULT_SKIPALL},
                         {u"OverwriteAll", MSG_RESULT_OVERWRITEALL}});
}

// A number is used as written for either kind of box. A name is looked up in the table for this
// box's kind: "Abort" gives IDABORT for a system box and MSG_RESULT_THIRD for the program's own,
// while "Skip" fits no system box and gives nothing.
std::optional<int> resultFor(const CString& name, const MessageBoxRequest& request) {
    if (const auto value = number(name)) return value;
    return request.style != 0 ? ownBoxResult(name) : systemResult(name);
}

// Used at load time, before any box is known, so a line is kept when its result fits either kind
// of box; answer checks it again against the real box.
bool understood(const CString& name) {
    return number(name) || systemResult(name) || ownBoxResult(name);
}

// The expected boxes of one BRIMVEL_MSGBOX_SCRIPT file.
class Script {
public:
    // An empty path leaves the script absent and empty. An unreadable file only prints a warning
    // and still counts as present, which makes the run non-interactive with no lines.
    explicit Script(const std::string& path) {
        if (path.empty()) return;
        present_ = true;
        std::ifstream in(path);
        if (!in) std::fprintf(stderr, "brimvel: message box script %s cannot be read\n", path.c_str());
        for (std::string line; std::getline(in, line);) {
            // Strips the carriage return of CRLF files so that the result text and the match text
            // compare cleanly.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            const CString text = CString::fromUtf8(line);
            // Splits at the last '=' so that the match text may itself contain '=': "a=b=Yes"
            // matches "a=b" and answers Yes. An eq of 0 or less means no '=' or an empty match, so
            // the line is skipped.
            const int eq = text.ReverseFind(u'=');
            if (eq <= 0) continue;
            const CString result = text.Mid(eq + 1).Trim();
            if (understood(result))
                lines_.push_back({text.Left(eq), result});
            else
                std::fprintf(stderr, "brimvel: message box script line not understood: %s\n", line.c_str());
        }
    }

    bool present() const { return present_; }

    // Only the front line is tried. A box that does not match leaves the script as it was, so
    // every later line waits until a box matches the front one.
    std::optional<int> answer(const MessageBoxRequest& request) {
        std::lock_guard lock(mutex_);
        if (lines_.empty()) return std::nullopt;
        const ScriptLine& next = lines_.front();
        // The line matches the shown text or, when the box has one, its dictionary key.
        if (next.match != request.text && (request.key.IsEmpty() || next.match != request.key)) return std::nullopt;
        const auto result = resultFor(next.result, request);
        if (!result)
            std::fprintf(stderr, "brimvel: message box script answer %s does not fit the box\n",
                         next.result.toUtf8().c_str());
        // A matched line is consumed even when its result does not fit the box; the caller then
        // gives the default answer.
        lines_.pop_front();
        return result;
    }

private:
    bool present_ = false;
    std::mutex mutex_;
    std::deque<ScriptLine> lines_;
};

// Read on first use, and again whenever the variable names another file.
std::shared_ptr<Script> script() {
    static std::mutex mutex;
    static std::shared_ptr<Script> current;
    static std::string currentPath;
    // Read on every call, so a change to the variable between boxes takes effect. Unset and empty
    // both mean no script. Going back to an earlier path rereads that file from its first line.
    const char* variable = std::getenv("BRIMVEL_MSGBOX_SCRIPT");
    const std::string path = variable ? variable : "";
    std::lock_guard lock(mutex);
    if (!current || path != currentPath) {
        current = std::make_shared<Script>(path);
        currentPath = path;
    }
    return current;
}

}  // namespace

// True whenever the script variable is set, even when its file cannot be read.
bool nonInteractiveRun() {
    const char* flag = std::getenv("BRIMVEL_NONINTERACTIVE");
    return (flag && std::string_view(flag) == "1") || script()->present();
}

void setMessageBoxService(MessageBoxService* service) {
    installed.store(service);
}

// Own boxes: OK-only gives the first button, the overwrite set gives Skip all (3), the
// three-button custom set gives the third, and every other set gives the second (Skip for
// Retry/Skip/Abort). System boxes: the last custom button, else IDOK, IDNO, IDIGNORE, or IDCANCEL
// for every other type.
int nonInteractiveAnswer(const MessageBoxRequest& request) {
    if (request.nonInteractiveAnswer != 0) return request.nonInteractiveAnswer;
    if (request.style != 0) {
        // Only the low byte counts, so the icon bits are ignored: style 0x203 is YESNO and gives
        // the second button.
        switch (request.style & MSG_BUTTONS_MASK) {
            case MSG_BUTTONS_OK:
                return MSG_RESULT_FIRST;
            case MSG_BUTTONS_OVERWRITE:
                return MSG_RESULT_SKIPALL;
            case MSG_BUTTONS_CUSTOM3:
                return MSG_RESULT_THIRD;
            default:
                return MSG_RESULT_SECOND;
        }
    }
    if (!request.customButtons.empty()) return request.customButtons.back();
    switch (request.type & MB_TYPEMASK) {
        case MB_OK:
            return IDOK;
        case MB_YESNO:
            return IDNO;
        case MB_ABORTRETRYIGNORE:
            return IDIGNORE;
        default:
            return IDCANCEL;
    }
}

int showMessageBox(const MessageBoxRequest& request) {
    MessageBoxService* service = installed.load();
    // The service is used only when it is installed and the run is interactive; both checks are
    // needed.
    if (service && !nonInteractiveRun()) return service->show(request);
    return answerWithoutUser(request);
}

int answerWithoutUser(const MessageBoxRequest& request) {
    // The chosen answer, scripted or default, is always printed with caption and text.
    const int answer = script()->answer(request).value_or(nonInteractiveAnswer(request));
    std::fprintf(stderr, "brimvel: message box answered %d without a user: [%s] %s\n", answer,
                 request.caption.toUtf8().c_str(), request.text.toUtf8().c_str());
    return answer;
}

}  // namespace platform
