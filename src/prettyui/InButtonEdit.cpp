/*
 * Swallows a typed character that no file name may hold before the edit control sees it, while
 * m_bFileNameFilter is set.
 */
#include "prettyui/InButtonEdit.h"

#include <string_view>

namespace PrettyUI {

namespace {

constexpr std::u16string_view kNotInFileNames = u"\"/:<>\\|";

bool notInFileNames(WPARAM character) {
    // Codes past 0xFFFF are rejected before the narrowing cast, so a truncated code cannot match.
    return character <= 0xFFFF && kNotInFileNames.find(static_cast<char16_t>(character)) != std::u16string_view::npos;
}

}  // namespace

BOOL InButtonEdit::PreTranslateMessage(MSG* msg) {
    if (m_bFileNameFilter && msg->message == WM_CHAR && notInFileNames(msg->wParam)) return TRUE;
    return CEdit::PreTranslateMessage(msg);
}

}  // namespace PrettyUI
