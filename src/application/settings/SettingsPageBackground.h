#pragma once
// What every settings page does alike about its background: it shows the
// part of its parent's background it covers, with its frames drawn over it,
// and leaves erasing, its controls' colours and their background requests to
// that picture and to the parent.
#include <initializer_list>

#include "platform_gui/ui/CWnd.h"
#include "prettyui/GroupBox.h"
#include "prettyui/IBackground.h"

namespace dialogs {

// The grey of the settings pages' texts.
inline constexpr COLORREF kSettingsTextColour = RGB(100, 100, 100);

// Paints `page` from `background` (nothing without one) and draws the given
// frames over it; null frames are skipped.
void PaintPageOnBackground(CWnd& page, PrettyUI::Controls::IBackground* background,
                           std::initializer_list<PrettyUI::CGroupBox*> frames);

// Answers erasing, the control colours and UWM_GET_BACKGROUND as every
// settings page does; false for any other message.
bool AnswerPageBackgroundMessage(CWnd& page, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

}  // namespace dialogs
